// CP437, the character set of the PC's text mode, as Unicode: every view that shows
// glyphs as text (the UTF-8 screen, the HTML page) and the readers of UTF-8 values that
// must become CP437 bytes.
#ifndef VORN_TEXT_CP437_H_
#define VORN_TEXT_CP437_H_

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace vorn {

// The character that shows the glyph. The codes below 32 and 127 are the pictures the
// VGA draws for them (smileys, card suits, arrows, a house), not control characters;
// glyph 0 is blank on the VGA and shows as a space.
char32_t Cp437ToUnicode(std::uint8_t glyph);

// Appends the glyph's character as UTF-8.
void AppendGlyphUtf8(std::uint8_t glyph, std::string* out);

// The glyph that shows the character; false when CP437 has no form for it. A space is
// glyph 32, never 0; a control character has no form (U+263A is glyph 1, U+0001 none).
bool UnicodeToCp437(char32_t character, std::uint8_t* glyph);

// Converts UTF-8 text to CP437 bytes. On failure returns false with *bad_offset at the
// first byte that starts no valid UTF-8 character or one without a CP437 form.
bool Utf8ToCp437(std::string_view utf8, std::string* cp437, std::size_t* bad_offset);

// Appends the UTF-8 form of a Unicode scalar value.
void AppendUtf8(char32_t character, std::string* out);

}  // namespace vorn

#endif  // VORN_TEXT_CP437_H_
