/*
 * Checks the caller data from three sides: the field table itself, the ways of filling a profile,
 * and the manual page that repeats the table. The table tests walk every row, so a new or edited
 * field is covered without a new case. The others run small tables of inputs with the expected
 * value or a piece of the expected error, each on a fresh profile.
 */
#include "view/caller_profile.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <string>

namespace vorn {
namespace {

// Uses EXPECT_TRUE because gtest's ASSERT macros return without a value and so do not compile in a
// function that returns one.
KeywordId Id(const char* name) {
  KeywordId id = 0;
  EXPECT_TRUE(LookupKeyword(name, &id)) << name;
  return id;
}

// Comparing each id with its row catches a missing or swapped row, which would otherwise show one
// field's data under another's keyword. ASSERT_NE stops the test before a null field is read.
TEST(CallerProfile, EveryHostCodeHasAField) {
  for (KeywordId id = kFirstHostCode; id <= kLastHostCode; ++id) {
    const ProfileField* field = FieldOf(id);
    ASSERT_NE(nullptr, field) << id;
    EXPECT_EQ(id, field->id);
    const std::string name = KeywordById(id).name;
    // The wide caller shows each field at its documented width, the others within it.
    EXPECT_EQ(field->width, static_cast<int>(std::string(field->wide).size())) << name;
    EXPECT_GE(field->width, static_cast<int>(std::string(field->typical).size())) << name;
    EXPECT_GE(field->width, static_cast<int>(std::string(field->first_time).size())) << name;
  }
  EXPECT_EQ(nullptr, FieldOf(Id("PAUSE")));
  EXPECT_EQ(nullptr, FieldOf(Id("CLRSCN")));
}

TEST(CallerProfile, BuiltInCallers) {
  // The literal for CURFAREA is split after \xAE because C is a hex digit and would be read as
  // part of the escape; the U of USERNAME is not, so that one needs no split.
  const struct {
    const char* profile;
    const char* keyword;
    const char* value;
  } kCases[] = {
      {"typical", "USERNAME", "Dale Harmon"},
      {"typical", "CITYSTAT", "Springfield, OR"},
      {"typical", "AFLAGS", "X-X----X"},
      {"typical", "LASTDATE", "12-14-26"},
      {"typical", "HOTKEYS", "Yes"},
      {"typical", "QUIET", "No"},
      {"wide", "USERNAME", "Maximiliana Throckmorton-Price"},
      {"wide", "BAUD", "115200"},
      {"new", "LASTDATE", ""},
      {"new", "LOGONS", "1"},
      {"new", "UPLOADS", "0"},
      {"new", "CALLS", "48213"},
      {"labels", "USERNAME", "\xAEUSERNAME\xAF"},
      {"labels", "CURFAREA", "\xAE" "CURFAREA\xAF"},
  };
  for (const auto& c : kCases) {
    CallerProfile profile;
    ASSERT_TRUE(CallerProfile::BuiltIn(c.profile, &profile));
    EXPECT_EQ(c.value, profile.Value(Id(c.keyword))) << c.profile << " " << c.keyword;
  }
  CallerProfile profile;
  // Profile names are case-sensitive, unlike the keywords that Set takes.
  EXPECT_FALSE(CallerProfile::BuiltIn("Typical", &profile));
  EXPECT_FALSE(CallerProfile::BuiltIn("", &profile));
}

TEST(CallerProfile, SetsAField) {
  // `error` is a piece of the message, looked for anywhere in it. The byte positions count from 1:
  // the tab in `ab\tc` is at offset 2 and is reported as byte 3. A lone \xC3 is a UTF-8 sequence
  // cut short, reported at its first byte.
  const struct {
    const char* keyword;
    const char* value;
    const char* shown;  // nullptr: refused
    const char* error;
  } kCases[] = {
      {"USERNAME", "Zoë Ångström", "Zo\x89 \x8fngstr\x94m", ""},
      {"username", "Ann", "Ann", ""},
      {"FNAME", "\xE2\x98\xBA", "\x01", ""},  // U+263A is glyph 1
      {"FNAME", "", "", ""},
      {"HOTKEYS", "no", "No", ""},
      {"ANSI", "Y", "Yes", ""},
      {"ANSI", "maybe", nullptr, "Yes or No"},
      {"SCNLGTH", "40", "40", ""},
      {"SCNLGTH", "256", nullptr, "0 to 255"},
      {"SCNLGTH", "x", nullptr, "0 to 255"},
      {"SECLVL", "1000", nullptr, "holds 3"},
      {"USERNAME", "\xE6\x97\xA5", nullptr, "byte 1"},
      {"USERNAME", "ab\tc", nullptr, "byte 3"},
      {"USERNAME", "\xC3", nullptr, "byte 1"},
      {"NOBODY", "x", nullptr, "unknown keyword 'NOBODY'"},
      {"PAUSE", "x", nullptr, "unknown keyword"},
  };
  for (const auto& c : kCases) {
    CallerProfile profile;
    CallerProfile::BuiltIn("typical", &profile);
    std::string error;
    const bool set = profile.Set(c.keyword, c.value, &error);
    SCOPED_TRACE(std::string(c.keyword) + "=" + c.value);
    if (c.shown == nullptr) {
      EXPECT_FALSE(set);
      EXPECT_NE(std::string::npos, error.find(c.error)) << error;
    } else {
      ASSERT_TRUE(set) << error;
      std::string upper = c.keyword;
      for (char& ch : upper) ch = static_cast<char>(std::toupper(ch));
      EXPECT_EQ(c.shown, profile.Value(Id(upper.c_str())));
    }
  }
  CallerProfile profile;
  CallerProfile::BuiltIn("typical", &profile);
  std::string error;
  // These two fields are also kept as a number and a flag, so the accessors are checked apart from
  // the text.
  ASSERT_TRUE(profile.Set("SCNLGTH", "40", &error));
  EXPECT_EQ(40, profile.screen_length());
  ASSERT_TRUE(profile.Set("MORE", "No", &error));
  EXPECT_FALSE(profile.more_prompts());
}

TEST(CallerProfile, ReadsAFile) {
  CallerProfile profile;
  std::string error;
  ASSERT_TRUE(profile.ReadFile("me.txt",
                               "\xEF\xBB\xBF# my caller\r\nUSERNAME=Ann Lee\r\n\r\n"
                               "  CITYSTAT = x=y\nSCNLGTH=10",
                               &error))
      << error;
  EXPECT_EQ("Ann Lee", profile.Value(Id("USERNAME")));
  EXPECT_EQ("x=y", profile.Value(Id("CITYSTAT")));  // the blanks around it are layout
  EXPECT_EQ("BLUEBIRD", profile.Value(Id("PASSWORD")));  // the rest is typical
  EXPECT_EQ(10, profile.screen_length());
  const struct {
    const char* contents;
    const char* error;
  } kBad[] = {
      {"USERNAME=a\nno equals sign\n", "me.txt:2: expected KEYWORD=value"},
      {"\n\nBOGUS=1\n", "me.txt:3: unknown keyword 'BOGUS'"},
      {"USERNAME=\xFF\n", "me.txt:1: USERNAME: the character at byte 1"},
      {"#\nHOTKEYS=on", "me.txt:2: HOTKEYS: the value must be Yes or No"},
  };
  for (const auto& c : kBad) {
    CallerProfile bad;
    EXPECT_FALSE(bad.ReadFile("me.txt", c.contents, &error));
    EXPECT_EQ(0u, error.find(c.error)) << error;
  }
}

}  // namespace
}  // namespace vorn

namespace vorn {
namespace {

// The manual page lists the fields from the same table.
std::string ManualText(std::string_view value) {
  if (value.empty()) return "empty";
  std::string text = "\\(lq";
  // In roff a bare hyphen may be set as a typographic one, so the page writes `\-`: `12-14-26` is
  // looked for as `12\-14\-26`.
  for (const char c : value) text += c == '-' ? std::string("\\-") : std::string(1, c);
  return text + "\\(rq";
}

// Each entry must appear in the page byte for byte, line breaks included, so changing a width, a
// meaning or a sample in the table means changing man/vorn.1 as well.
TEST(CallerProfile, ManualPageListsEveryField) {
  std::FILE* file = std::fopen(VORN_SOURCE_DIR "/man/vorn.1", "rb");
  ASSERT_NE(nullptr, file);
  std::string page;
  char buffer[4096];
  std::size_t count = 0;
  while ((count = std::fread(buffer, 1, sizeof buffer, file)) > 0) page.append(buffer, count);
  std::fclose(file);
  for (const ProfileField& field : kProfileFields) {
    const KeywordEntry& keyword = KeywordById(field.id);
    // Byte 6 is Ctrl-F, and any other lead is written as ^K. The first row gives `^F A, width 30:
    // the caller's name.`
    const std::string code = std::string(keyword.code[0] == '\x06' ? "^F " : "^K ") +
                             keyword.code[1];
    const std::string entry = ".B " + std::string(keyword.name) + "\n" + code + ", width " +
                              std::to_string(field.width) + ": " + field.meaning +
                              ".\n.br\ntypical " + ManualText(field.typical) + ", wide " +
                              ManualText(field.wide) + ", new " +
                              ManualText(field.first_time) + "\n";
    EXPECT_NE(std::string::npos, page.find(entry)) << entry;
  }
}

}  // namespace
}  // namespace vorn
