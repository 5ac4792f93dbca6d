// Turns one ANSI escape sequence of a compiled line into screen-control keywords.
#ifndef VORN_DECOMPILER_ESCAPE_DECODER_H_
#define VORN_DECOMPILER_ESCAPE_DECODER_H_

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace vorn {

// Number texts keep at most this many characters; further digits are still consumed.
constexpr std::size_t kNumberTextCapacity = 13;

// The byte at pos, or kNoByte past the end: a look past the line matches no test.
constexpr int kNoByte = -1;
inline int ByteAt(std::string_view line, std::size_t pos) {
  return pos < line.size() ? static_cast<unsigned char>(line[pos]) : kNoByte;
}

// Called with LinePos (0-based) on an ESC byte of CompiledLine. Appends the keywords of
// the sequence to DecodedLine and leaves LinePos on the byte at which it stopped: the
// final letter of a recognised sequence, or where an unrecognised one gave up.
void DecodeEscape(std::string_view CompiledLine, std::string& DecodedLine,
                  std::size_t& LinePos);

// The keyword of an SGR value ("[HIGH]" for 1), or empty.
std::string_view ColourKeyword(std::int16_t value);

// A number text read as an integer, truncated to 16 bits; 0 when it is no number.
std::int16_t NumberValue(std::string_view text);

}  // namespace vorn

#endif  // VORN_DECOMPILER_ESCAPE_DECODER_H_
