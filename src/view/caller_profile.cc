/*
 * Supplies the text that stands in for each host code, for one caller at a time. A constant table
 * holds a row per keyword id, indexed by the id less kFirstHostCode, and a profile stores its
 * values under the same index. BuiltIn fills a whole profile from one column of the table.
 * ReadFile starts from the typical caller and hands each line to Set, which checks a value against
 * its row before storing it as CP437. Screen length and more prompts are also kept as a number and
 * a flag, so BuiltIn and Set update both forms together.
 */
#include "view/caller_profile.h"

#include <cctype>

#include "text/cp437.h"

namespace vorn {

// Rows must stay in id order without gaps, because lookups index by id: 10 is row 0 and 67 is row
// 57. A row left out would shift the later ones and leave the last entry zeroed, with null
// strings. Rows whose `caller` is false give the first-time caller the same text as the typical
// one. A test compares each row with its entry in the manual page, so the two change together.
const ProfileField kProfileFields[kHostCodeCount] = {
    {10, "the caller's name", 30, false, true, "Dale Harmon", "Maximiliana Throckmorton-Price", "Pat Newcomb"},
    {11, "city and state", 30, false, true, "Springfield, OR", "Rancho Santa Margarita Hts, CA", "Springfield, OR"},
    {12, "password", 15, false, true, "BLUEBIRD", "CORRECTHORSE123", "WELCOME"},
    {13, "business phone", 12, false, true, "503-555-0142", "503-555-0199", "503-555-0110"},
    {14, "home phone", 12, false, true, "503-555-0187", "503-555-0198", "503-555-0111"},
    {15, "date of the last call (MM-DD-YY)", 8, false, true, "12-14-26", "12-31-99", ""},
    {16, "time of the last call (HH:MM)", 5, false, true, "19:42", "23:59", ""},
    {17, "flag set A", 8, false, true, "X-X----X", "XXXXXXXX", "--------"},
    {18, "flag set B", 8, false, true, "XX------", "XXXXXXXX", "--------"},
    {19, "flag set C", 8, false, true, "-X--X---", "XXXXXXXX", "--------"},
    {20, "flag set D", 8, false, true, "--------", "XXXXXXXX", "--------"},
    {21, "credit", 7, false, true, "250", "9999999", "0"},
    {22, "messages posted", 5, false, true, "37", "99999", "0"},
    {23, "messages read", 6, false, true, "412", "999999", "0"},
    {24, "security level", 3, false, true, "20", "255", "10"},
    {25, "number of calls", 5, false, true, "128", "99999", "1"},
    {26, "files uploaded", 5, false, true, "12", "99999", "0"},
    {27, "kilobytes uploaded", 7, false, true, "3480", "9999999", "0"},
    {28, "files downloaded", 5, false, true, "57", "99999", "0"},
    {29, "kilobytes downloaded", 7, false, true, "21904", "9999999", "0"},
    {30, "minutes on so far today", 4, false, true, "12", "9999", "0"},
    {31, "screen length in lines", 3, false, true, "24", "255", "24"},
    {32, "first name", 15, false, true, "Dale", "Maximiliana-Joy", "Pat"},
    {33, "ANSI graphics", 3, true, true, "Yes", "Yes", "Yes"},
    {34, "more prompts", 3, true, true, "Yes", "Yes", "Yes"},
    {35, "screen clearing", 3, true, true, "Yes", "Yes", "Yes"},
    {36, "full-screen editor", 3, true, true, "Yes", "Yes", "No"},
    {37, "quiet mode", 3, true, true, "No", "Yes", "No"},
    {38, "hot keys", 3, true, true, "Yes", "Yes", "No"},
    {39, "calls to the board", 7, false, false, "48213", "9999999", "48213"},
    {40, "the last caller's name", 30, false, false, "Marge Ostrander", "Evangeline Worthington-Smythes", "Marge Ostrander"},
    {41, "active messages", 6, false, false, "1204", "999999", "1204"},
    {42, "lowest message number", 6, false, false, "17", "999999", "17"},
    {43, "highest message number", 6, false, false, "1220", "999999", "1220"},
    {44, "times the caller paged the sysop", 3, false, true, "2", "999", "0"},
    {45, "day of the week", 9, false, false, "Sunday", "Wednesday", "Sunday"},
    {46, "number of users", 6, false, false, "731", "999999", "731"},
    {47, "time of day (HH:MM)", 5, false, false, "14:37", "23:59", "14:37"},
    {48, "date (MM-DD-YY)", 8, false, false, "12-20-26", "12-31-99", "12-20-26"},
    {49, "minutes connected", 4, false, true, "23", "9999", "0"},
    {50, "seconds connected (0-59)", 2, false, true, "41", "59", "5"},
    {51, "minutes used today", 4, false, true, "35", "9999", "0"},
    {52, "seconds used (0-59)", 2, false, true, "12", "59", "5"},
    {53, "minutes remaining", 4, false, true, "25", "9999", "60"},
    {54, "seconds remaining (0-59)", 2, false, true, "48", "59", "0"},
    {55, "time limit in minutes", 4, false, true, "60", "9999", "60"},
    {56, "connection speed", 6, false, true, "38400", "115200", "38400"},
    {57, "day of the week, short", 3, false, false, "Sun", "Wed", "Sun"},
    {58, "download limit in kilobytes", 7, false, true, "2048", "9999999", "512"},
    {59, "minutes until the next event", 4, false, false, "212", "9999", "212"},
    {60, "time of the next event (HH:MM)", 5, false, false, "03:30", "23:59", "03:30"},
    {61, "line (node) number", 3, false, false, "1", "999", "1"},
    {62, "terminal type", 8, false, true, "ANSI", "ANSI-BBS", "ANSI"},
    {63, "current message area", 30, false, true, "General Chatter", "Classic Gaming Discussion Area", "General Chatter"},
    {64, "current file area", 30, false, true, "Utilities", "Shareware Utilities for MS-DOS", "Utilities"},
    {65, "messages in the message area", 6, false, true, "342", "999999", "342"},
    {66, "current message area number", 3, false, true, "1", "999", "1"},
    {67, "current file area number", 3, false, true, "4", "999", "1"},
};

namespace {

// Both ids must keep naming the table's screen length and more prompts rows, since BuiltIn and Set
// use them to keep screen_length_ and more_prompts_ in step with the stored text.
constexpr KeywordId kScreenLengthId = 31;
constexpr KeywordId kMoreId = 34;

std::string Upper(std::string_view text) {
  std::string upper(text);
  // The cast matters for bytes above 127: they are negative where char is signed, and std::toupper
  // is undefined for negative values other than EOF.
  for (char& c : upper) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  return upper;
}

// Guillemets in CP437.
constexpr char kOpenLabel = '\xAE';
constexpr char kCloseLabel = '\xAF';

}  // namespace

const ProfileField* FieldOf(KeywordId id) {
  if (id < kFirstHostCode || id > kLastHostCode) return nullptr;
  return &kProfileFields[id - kFirstHostCode];
}

// Names match exactly, in lower case, and an unknown one returns false before the profile is
// touched. Otherwise every value is overwritten, so nothing from an earlier use remains.
bool CallerProfile::BuiltIn(std::string_view name, CallerProfile* profile) {
  enum { kTypical, kWide, kNew, kLabels } which;
  if (name == "typical") {
    which = kTypical;
  } else if (name == "wide") {
    which = kWide;
  } else if (name == "new") {
    which = kNew;
  } else if (name == "labels") {
    which = kLabels;
  } else {
    return false;
  }
  profile->name_ = std::string(name);
  for (const ProfileField& field : kProfileFields) {
    std::string& value = profile->values_[field.id - kFirstHostCode];
    switch (which) {
      case kTypical:
        value = field.typical;
        break;
      case kWide:
        value = field.wide;
        break;
      case kNew:
        value = field.first_time;
        break;
      case kLabels:
        // Labels are not held to the field's width: HOTKEYS has a width of 3, but its label takes
        // 9 characters.
        value = kOpenLabel + std::string(KeywordById(field.id).name) + kCloseLabel;
        break;
    }
  }
  const ProfileField& length = kProfileFields[kScreenLengthId - kFirstHostCode];
  const ProfileField& more = kProfileFields[kMoreId - kFirstHostCode];
  // For the labels caller the stored value is a keyword name and no number, so its length comes
  // from the typical column: 24, against 255 for wide. std::stoi throws on text without a number,
  // so this row needs digits in all three columns.
  const char* const source = which == kWide  ? nullptr
                             : which == kNew ? length.first_time
                                             : length.typical;
  profile->screen_length_ = source == nullptr ? std::stoi(length.wide) : std::stoi(source);
  profile->more_prompts_ =
      std::string_view(which == kNew ? more.first_time : more.typical) == "Yes";
  return true;
}

// Every check runs before the first store, so a refused value leaves the profile as it was. The
// order also decides the message: ANSI=maybe is answered with Yes or No, not with the field's
// width of 3.
bool CallerProfile::Set(std::string_view keyword, std::string_view utf8_value,
                        std::string* error) {
  KeywordId id = 0;
  const std::string name = Upper(keyword);
  const ProfileField* field = nullptr;
  if (LookupKeyword(name, &id)) field = FieldOf(id);
  if (field == nullptr) {
    *error = "unknown keyword '" + std::string(keyword) +
             "' (a caller field is one of the ^F and ^K keywords, such as USERNAME)";
    return false;
  }
  std::string value;
  std::size_t bad = 0;
  // Converting before the width check makes the width count CP437 characters, not UTF-8 bytes:
  // `Zoë` is 4 bytes long but takes 3 places. `bad` counts from 0, the message from 1.
  if (!Utf8ToCp437(utf8_value, &value, &bad)) {
    *error = name + ": the character at byte " + std::to_string(bad + 1) +
             " of the value is no valid UTF-8 or has no CP437 form";
    return false;
  }
  if (field->setting) {
    const std::string answer = Upper(value);
    if (answer == "YES" || answer == "Y") {
      value = "Yes";
    } else if (answer == "NO" || answer == "N") {
      value = "No";
    } else {
      *error = name + ": the value must be Yes or No";
      return false;
    }
  }
  if (static_cast<int>(value.size()) > field->width) {
    *error = name + ": the value has " + std::to_string(value.size()) +
             " characters; the field holds " + std::to_string(field->width);
    return false;
  }
  if (id == kScreenLengthId) {
    // The width check has already held the text to 3 characters, so the number cannot pass 999 or
    // overflow. For 256 it grows 2, 25, 256, and the range check then refuses it.
    int length = 0;
    for (const char c : value) {
      if (c < '0' || c > '9') {
        *error = name + ": the value must be a number of lines from 0 to 255";
        return false;
      }
      length = length * 10 + (c - '0');
    }
    // An empty value would leave the loop as 0, which is a valid length that stops the more
    // prompts in HostLayer, so it is refused by its own test.
    if (value.empty() || length > 255) {
      *error = name + ": the value must be a number of lines from 0 to 255";
      return false;
    }
    screen_length_ = length;
  }
  if (id == kMoreId) more_prompts_ = value == "Yes";
  values_[id - kFirstHostCode] = value;
  return true;
}

bool CallerProfile::ReadFile(const std::string& name, std::string_view contents,
                             std::string* error) {
  // BuiltIn sets name_ to `typical`, so the file's name must be stored after it.
  BuiltIn("typical", this);
  name_ = name;
  std::size_t line_number = 0;
  std::size_t pos = 0;
  // A UTF-8 byte-order mark is no part of the first keyword.
  if (contents.substr(0, 3) == "\xEF\xBB\xBF") pos = 3;
  while (pos < contents.size()) {
    std::size_t end = contents.find('\n', pos);
    if (end == std::string_view::npos) end = contents.size();
    std::string_view line = contents.substr(pos, end - pos);
    pos = end + 1;
    ++line_number;
    if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
    std::size_t first = 0;
    while (first < line.size() && (line[first] == ' ' || line[first] == '\t')) ++first;
    if (first == line.size() || line[first] == '#') continue;
    // The first equals sign splits the line, so a value may contain others: `CITYSTAT = x=y`
    // stores x=y.
    const std::size_t equals = line.find('=');
    std::string why;
    if (equals == std::string_view::npos) {
      why = "expected KEYWORD=value";
    } else {
      std::string_view keyword = line.substr(first, equals - first);
      while (!keyword.empty() && (keyword.back() == ' ' || keyword.back() == '\t')) {
        keyword.remove_suffix(1);
      }
      // Blanks around the value are the file's layout (`CALLS = 77`), not the value.
      std::string_view value = line.substr(equals + 1);
      while (!value.empty() && (value.front() == ' ' || value.front() == '\t')) {
        value.remove_prefix(1);
      }
      while (!value.empty() && (value.back() == ' ' || value.back() == '\t')) {
        value.remove_suffix(1);
      }
      if (Set(keyword, value, &why)) continue;
    }
    *error = name + ":" + std::to_string(line_number) + ": " + why;
    return false;
  }
  return true;
}

}  // namespace vorn
