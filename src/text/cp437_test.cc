/*
 * Checks the conversions between CP437 glyphs, Unicode characters and UTF-8, with samples in both
 * directions and a round trip over the glyphs 1 to 255. Glyph 0 stands apart: it shows as a space,
 * and a space goes back to glyph 32. Refused texts are checked for the offset they report as well
 * as for the refusal.
 */
#include "text/cp437.h"

#include <set>
#include <string>

#include <gtest/gtest.h>

namespace vorn {
namespace {

std::string GlyphUtf8(int glyph) {
  std::string out;
  AppendGlyphUtf8(static_cast<std::uint8_t>(glyph), &out);
  return out;
}

TEST(Cp437, GlyphsAsUtf8) {
  const struct {
    int glyph;
    const char* utf8;
  } kCases[] = {
      {0x00, " "},                // blank on the VGA
      {0x01, "\u263A"},           // the first control picture
      {0x1F, "\u25BC"},           // the last
      {0x20, " "},
      {0x41, "A"},
      {0x7E, "~"},
      {0x7F, "\u2302"},           // a house, not DEL
      {0x80, "\u00C7"},
      {0x9E, "\u20A7"},
      {0xB0, "\u2591"},
      {0xC5, "\u253C"},
      {0xDB, "\u2588"},
      {0xE1, "\u00DF"},
      {0xFE, "\u25A0"},
      {0xFF, "\u00A0"},           // no-break space
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.glyph);
    EXPECT_EQ(c.utf8, GlyphUtf8(c.glyph));
  }
}

TEST(Cp437, CharactersToGlyphs) {
  const struct {
    char32_t character;
    int glyph;  // -1: none
  } kCases[] = {
      {U' ', 0x20},     {U'A', 0x41},     {U'\u263A', 0x01}, {U'\u2302', 0x7F},
      {U'\u00E9', 0x82}, {U'\u00A0', 0xFF}, {U'\u2588', 0xDB},
      {U'\u20AC', -1},   // the euro sign came after CP437
      {U'\x01', -1},     // a control character is not its picture
      {U'\x7F', -1},     {U'\U0001F600', -1},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(static_cast<unsigned>(c.character));
    std::uint8_t glyph = 0;
    EXPECT_EQ(c.glyph >= 0, UnicodeToCp437(c.character, &glyph));
    if (c.glyph >= 0) {
      EXPECT_EQ(c.glyph, glyph);
    }
  }
}

TEST(Cp437, EveryGlyphButZeroComesBack) {
  std::set<char32_t> seen;
  // The counter is an int because a std::uint8_t would wrap from 255 to 0 and never reach 256.
  for (int glyph = 1; glyph < 256; ++glyph) {
    const char32_t character = Cp437ToUnicode(static_cast<std::uint8_t>(glyph));
    // insert reports false for a character already seen; two glyphs sharing one could not both
    // come back.
    EXPECT_TRUE(seen.insert(character).second) << glyph;
    std::uint8_t back = 0;
    EXPECT_TRUE(UnicodeToCp437(character, &back));
    EXPECT_EQ(glyph, back);
  }
}

TEST(Cp437, Utf8Texts) {
  const struct {
    // The offset is that of the character's first byte, not of the byte that spoils it: "a\xC3("
    // reports 1, where the \xC3 stands, and not 2. Decoded by its bits alone, "\xC1\x81" would
    // give 0x41 and "\xED\xA0\x80" would give U+D800, yet both are refused.
    const char* utf8;
    const char* cp437;  // null: refused
    std::size_t bad_offset;
  } kCases[] = {
      {"", "", 0},
      {"Springfield, OR", "Springfield, OR", 0},
      {"Caf\u00E9 \u263A\u2588", "Caf\x82 \x01\xDB", 0},
      {"ab\u20AC", nullptr, 2},       // no CP437 form
      {"a\x80", nullptr, 1},          // a lone continuation byte
      {"a\xC3", nullptr, 1},          // cut short at the end
      {"a\xC3(", nullptr, 1},         // cut short by a plain byte
      {"\xC1\x81", nullptr, 0},       // overlong 'A'
      {"x\xED\xA0\x80", nullptr, 1},  // a surrogate
      {"\xF8\x88\x80\x80\x80", nullptr, 0},
      {"ok\x01", nullptr, 2},         // a control character
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.utf8);
    std::string cp437;
    // No row expects 99, so a refusal that leaves the offset unset fails the comparison below.
    std::size_t bad_offset = 99;
    const bool converted = Utf8ToCp437(c.utf8, &cp437, &bad_offset);
    EXPECT_EQ(c.cp437 != nullptr, converted);
    if (c.cp437 != nullptr) {
      EXPECT_EQ(c.cp437, cp437);
    } else {
      EXPECT_EQ(c.bad_offset, bad_offset);
    }
  }
}

TEST(Cp437, Utf8OfEveryLength) {
  const struct {
    // The rows sit at the edges where the length changes: U+007F is the last character of one
    // byte, U+07FF the last of two, and U+10000 the first of four.
    char32_t character;
    const char* utf8;
  } kCases[] = {
      {U'\x7F', "\x7F"},
      {U'\u0080', "\xC2\x80"},
      {U'\u07FF', "\xDF\xBF"},
      {U'\u0800', "\xE0\xA0\x80"},
      {U'\uFFFD', "\xEF\xBF\xBD"},
      {U'\U00010000', "\xF0\x90\x80\x80"},
      {U'\U0010FFFF', "\xF4\x8F\xBF\xBF"},
  };
  for (const auto& c : kCases) {
    std::string out;
    AppendUtf8(c.character, &out);
    EXPECT_EQ(c.utf8, out);
  }
}

}  // namespace
}  // namespace vorn
