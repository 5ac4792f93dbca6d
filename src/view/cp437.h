// CP437, the character set of the PC's text mode, as Unicode: every view that shows
// glyphs as text (the UTF-8 screen, the HTML page) and the readers of UTF-8 values that
// must become CP437 bytes.
#ifndef VORN_VIEW_CP437_H_
#define VORN_VIEW_CP437_H_

#include <string>
#include <string_view>

namespace vorn {

// The character that shows the glyph. The codes below 32 and 127 are the pictures the
// VGA draws for them (smileys, card suits, arrows, a house), not control characters;
// glyph 0 is blank on the VGA and shows as a space.
char32_t Cp437ToUnicode(unsigned char glyph);

// The same character in UTF-8 (one to three bytes), from a table built once.
std::string_view Cp437ToUtf8(unsigned char glyph);

// The glyph that shows the character, or -1 when CP437 has no form for it. A space is
// glyph 32, never 0.
int UnicodeToCp437(char32_t character);

// Appends the UTF-8 form of a Unicode scalar value.
void AppendUtf8(char32_t character, std::string* out);

}  // namespace vorn

#endif  // VORN_VIEW_CP437_H_
