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

// The font of FontWithNames with `head` and `hhea` tables in front of its name table:
// the units per em and the widest advance, the rest zeros.
std::string FontWithWidth(int units_per_em, int widest_advance, std::size_t hhea_size = 36) {
  const std::string single = FontWithNames({{3, 1, 0x409, 4, Utf16(u"Wide")}});
  const std::string names = single.substr(28);
  std::string head(54, '\0'), hhea(hhea_size, '\0');
  head[18] = static_cast<char>(units_per_em >> 8), head[19] = static_cast<char>(units_per_em);
  if (hhea_size >= 12) {
    hhea[10] = static_cast<char>(widest_advance >> 8);
    hhea[11] = static_cast<char>(widest_advance);
  }
  std::string font;
  Put32(0x00010000, &font);
  Put16(3, &font);
  Put16(0, &font), Put16(0, &font), Put16(0, &font);
  std::size_t at = 12 + 3 * 16;
  for (const auto& [tag, table] : {std::pair<const char*, const std::string*>{"head", &head},
                                   {"hhea", &hhea}, {"name", &names}}) {
    font += tag;
    Put32(0, &font);
    Put32(static_cast<unsigned>(at), &font);
    Put32(static_cast<unsigned>(table->size()), &font);
    at += table->size();
  }
  return font + head + hhea + names;
}

TEST(PageFont, CellsAreAsWideAsTheWidestAdvance) {
  const struct {
    int units_per_em, advance;
    std::size_t hhea_size;
    int cell_width;
  } kCases[] = {
      {1600, 800, 36, 8},   // Px IBM VGA8
      {1600, 900, 36, 9},   // Px IBM VGA9
      {2048, 1229, 36, 10},  // rounded to the nearest pixel
      {0, 900, 36, 8},      // no units per em: the default
      {1600, 0, 36, 8},     // no advance
      {1600, 900, 11, 8},   // a table too short for the field
      {16, 16 * 100, 36, 8},  // wider than any cell: the default
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.advance);
    PageFont font;
    std::string error;
    ASSERT_TRUE(ReadPageFont(FontWithWidth(c.units_per_em, c.advance, c.hhea_size), "w.ttf",
                             &font, &error))
        << error;
    EXPECT_EQ("Wide", font.full_name);
    EXPECT_EQ(c.cell_width, font.cell_width);
  }
  PageFont font;
  std::string error;
  ASSERT_TRUE(ReadPageFont(FontWithNames(kNames), "file.ttf", &font, &error));
  EXPECT_EQ(8, font.cell_width);  // no head or hhea table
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
