/*
 * Builds small font files in memory and runs ReadPageFont over them: full name tables, sparse
 * ones, foreign formats and truncated files. FontWithNames lays out a directory and name table
 * from a list of records, using Put16 and Put32 for the big-endian numbers, while Utf16 encodes
 * the Windows strings. The tests share kNames, which gives every field PageFont takes from the
 * table.
 */
#include "view/page_font.h"

#include <string>
#include <vector>

#include <gtest/gtest.h>

namespace vorn {
namespace {

struct NameRecord {
  int platform, encoding, language, name_id;
  std::string text;  // already in the platform's encoding
};

void Put16(int value, std::string* out) {
  out->push_back(static_cast<char>((value >> 8) & 0xFF));
  out->push_back(static_cast<char>(value & 0xFF));
}
void Put32(unsigned value, std::string* out) {
  Put16(static_cast<int>(value >> 16), out);
  Put16(static_cast<int>(value & 0xFFFF), out);
}

std::string Utf16(const std::u16string& text) {
  std::string out;
  // Surrogates go out as two separate units, as the reader expects to find them.
  for (const char16_t unit : text) Put16(unit, &out);
  return out;
}

// A font file with one table, `name`, holding the records: enough for the reader,
// which looks at nothing else.
std::string FontWithNames(const std::vector<NameRecord>& records,
                          unsigned version = 0x00010000) {
  std::string strings, table;
  Put16(0, &table);
  Put16(static_cast<int>(records.size()), &table);
  // Strings start after the 6-byte header and the 12-byte records: with eight records, at 102.
  Put16(static_cast<int>(6 + 12 * records.size()), &table);
  for (const NameRecord& record : records) {
    Put16(record.platform, &table);
    Put16(record.encoding, &table);
    Put16(record.language, &table);
    Put16(record.name_id, &table);
    Put16(static_cast<int>(record.text.size()), &table);
    // The offset is the length before this text is appended, counted from the start of the string
    // area.
    Put16(static_cast<int>(strings.size()), &table);
    strings += record.text;
  }
  table += strings;
  std::string font;
  Put32(version, &font);
  Put16(1, &font);  // one table
  Put16(0, &font), Put16(0, &font), Put16(0, &font);
  font += "name";
  Put32(0, &font);  // checksum, not checked
  // The table follows the 12-byte header and the one 16-byte entry, so it starts at 28.
  Put32(28, &font);
  Put32(static_cast<unsigned>(table.size()), &font);
  return font + table;
}

// The three full names come in rising order of preference, so the test passes only if a later,
// better record replaces an earlier one.
const std::vector<NameRecord> kNames = {
    {1, 0, 0, 4, "Mac Name \xA9"},
    {3, 1, 0x407, 4, Utf16(u"Deutscher Name")},
    {3, 1, 0x409, 4, Utf16(u"Test VGA")},
    {3, 1, 0x409, 0, Utf16(u"(c) 2015 Someone")},
    {3, 1, 0x409, 9, Utf16(u"Designer \U0001F600")},
    {3, 1, 0x409, 11, Utf16(u"http://example.org")},
    {3, 1, 0x409, 13, Utf16(u"Licence text")},
    {3, 1, 0x409, 14, Utf16(u"https://example.org/licence")},
};

TEST(PageFont, ReadsTheNameTable) {
  PageFont font;
  std::string error;
  const std::string data = FontWithNames(kNames);
  ASSERT_TRUE(ReadPageFont(data, "file.ttf", &font, &error)) << error;
  EXPECT_EQ("Test VGA", font.full_name);  // Windows English over German and Macintosh
  EXPECT_EQ("(c) 2015 Someone", font.copyright);
  EXPECT_EQ("Designer \xF0\x9F\x98\x80", font.designer);  // a surrogate pair
  EXPECT_EQ("http://example.org", font.vendor_url);
  EXPECT_EQ("Licence text", font.licence);
  EXPECT_EQ("https://example.org/licence", font.licence_url);
  EXPECT_EQ("truetype", font.css_format);
  EXPECT_EQ("font/ttf", font.mime_type);
  EXPECT_EQ(data, font.data);
}

TEST(PageFont, FallsBackToOtherRecordsAndTheFileName) {
  PageFont font;
  std::string error;
  ASSERT_TRUE(ReadPageFont(FontWithNames({{1, 0, 0, 4, "Mac \xA9 Name"}}, 0x4F54544F),
                           "x.otf", &font, &error));
  EXPECT_EQ("Mac ? Name", font.full_name);
  EXPECT_EQ("opentype", font.css_format);
  // The same font object is used again: the Macintosh name from the first read must be gone for
  // the file name to take its place.
  ASSERT_TRUE(ReadPageFont(FontWithNames({{3, 1, 0x409, 0, Utf16(u"(c)")}}), "x.ttf", &font,
                           &error));
  EXPECT_EQ("x.ttf", font.full_name);
  EXPECT_EQ("(c)", font.copyright);
}

// "<html>" is six bytes, just enough for the version and table count, so it gets past the length
// check. Replacing four bytes at 12 renames the only directory entry.
TEST(PageFont, RefusesWhatIsNoUsableFont) {
  const struct {
    std::string data;
    const char* error;
  } kCases[] = {
      {"", "too short for a font file"},
      {"wOFF" + FontWithNames(kNames).substr(4), "not a TrueType or OpenType font file"},
      {"ttcf" + FontWithNames(kNames).substr(4), "not a TrueType or OpenType font file"},
      {"<html>", "not a TrueType or OpenType font file"},
      {FontWithNames(kNames).replace(12, 4, "glyf"), "it has no name table"},
  };
  for (const auto& c : kCases) {
    PageFont font;
    std::string error;
    EXPECT_FALSE(ReadPageFont(c.data, "f", &font, &error));
    EXPECT_EQ(c.error, error);
  }
}

// The name table's records sit at the end, so every shorter prefix lies about them.
TEST(PageFont, EveryCutIsRefused) {
  const std::string data = FontWithNames(kNames);
  // Cuts below 28 bytes break the header or directory; from there on the table's stated length
  // runs past the end.
  for (std::size_t size = 0; size < data.size(); ++size) {
    PageFont font;
    std::string error;
    EXPECT_FALSE(ReadPageFont(data.substr(0, size), "f", &font, &error)) << size;
    EXPECT_FALSE(error.empty());
  }
}

}  // namespace
}  // namespace vorn
