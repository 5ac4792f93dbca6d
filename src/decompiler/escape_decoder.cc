/*
 * Holds the escape decoder's lookup tables, its full number parser and the entry point that
 * appends to a std::string. The templates in the header read the tables for both usual and unusual
 * sequences, and turn to NumberValue when a number text is too long or not all digits.
 */
#include "decompiler/escape_decoder.h"

#include <array>

#include "vocab/keyword_table.h"

namespace vorn {

namespace internal {
// Has 128 entries so that the 7-bit mask in DecodeUsualEscape cannot index past the end.
const std::array<PaddedText, 128> kColourTexts = [] {
  std::array<PaddedText, 128> texts{};
  for (int value = 0; value < 128; ++value) texts[value] = Padded(SgrKeyword(value));
  return texts;
}();

// Any byte can be an index; those not listed keep size 0 and put nothing.
const std::array<PaddedText, 256> kEscapeLetterTexts = [] {
  std::array<PaddedText, 256> texts{};
  const struct {
    char letter;
    const char* text;
  } kLetters[] = {{'S', "[SAVECSR]"}, {'U', "[RESTCSR]"}, {'H', "[HOME]"},
                  {'M', "[NORMAL]"},  {'K', "[CLREOL]"},  {'A', "[UP]"},
                  {'B', "[DOWN]"},    {'C', "[RIGHT]"},   {'D', "[LEFT]"}};
  for (const auto& letter : kLetters) {
    texts[static_cast<unsigned char>(letter.letter)] = Padded(letter.text);
    texts[static_cast<unsigned char>(letter.letter - 'A' + 'a')] = Padded(letter.text);
  }
  return texts;
}();
}  // namespace internal

std::string_view ColourKeyword(std::int16_t value) { return SgrKeyword(value); }

// Accepts leading spaces, one sign and "$" for hex: "-$10" gives -16. The result keeps the low 16
// bits, so "40000" gives -25536.
std::int16_t NumberValue(std::string_view text) {
  std::size_t pos = 0;
  while (pos < text.size() && text[pos] == ' ') ++pos;
  bool negative = false;
  if (pos < text.size() && (text[pos] == '+' || text[pos] == '-')) {
    negative = text[pos] == '-';
    ++pos;
  }
  const bool hex = pos < text.size() && text[pos] == '$';
  if (hex) ++pos;
  if (pos == text.size()) return 0;
  const std::uint64_t limit = hex ? 0xFFFFFFFFull : 0x7FFFFFFFull;
  std::uint64_t value = 0;
  for (; pos < text.size(); ++pos) {
    const char c = text[pos];
    int digit;
    if (c >= '0' && c <= '9') {
      digit = c - '0';
    } else if (hex && internal::Upper(c) >= 'A' && internal::Upper(c) <= 'F') {
      digit = internal::Upper(c) - 'A' + 10;
    } else {
      return 0;
    }
    value = value * (hex ? 16 : 10) + static_cast<std::uint64_t>(digit);
    // Checked after each digit, so the 64-bit value cannot overflow however long the text is.
    if (value > limit) return 0;
  }
  std::uint32_t bits = static_cast<std::uint32_t>(value);
  if (negative) bits = 0u - bits;
  return static_cast<std::int16_t>(static_cast<std::uint16_t>(bits & 0xFFFFu));
}

void DecodeEscape(std::string_view CompiledLine, std::string& DecodedLine,
                  std::size_t& LinePos) {
  // Decoding one sequence does not end a line, so Split has nothing to do.
  const auto no_split = [](const std::string&) {};
  StringOutput<decltype(no_split)> out(DecodedLine, no_split);
  DecodeEscapeTo(CompiledLine, out, LinePos);
}

}  // namespace vorn
