// The decompiler's conversion loop: compiled display lines become source lines, host
// codes become their keywords and escape sequences go to the escape decoder.
#ifndef VORN_DECOMPILER_LINE_DECODER_H_
#define VORN_DECOMPILER_LINE_DECODER_H_

#include <algorithm>
#include <array>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>
#include <string_view>
#include <type_traits>

#include "decompiler/escape_decoder.h"
#include "shell/console_out.h"
#include "text/line_file.h"
#include "vocab/keyword_table.h"

namespace vorn {

// A decoded line that holds more than this many characters is split right after the
// next plain character.
constexpr std::size_t kSplitThreshold = 220;
constexpr std::size_t kProgressPeriod = 5;

// The twelve bytes that start a code; every other byte is plain text.
bool IsControlByte(unsigned char byte);

// Decodes one compiled line (without its line end). Each time a split falls due,
// `split` is called with DecodedLine, which is emptied afterwards; the last part is
// left in DecodedLine for the caller to write.
template <typename SplitFn>
void DecodeCompiledLine(std::string_view CompiledLine, std::string& DecodedLine,
                        SplitFn&& split);

// Reads InputFile to its end and writes its source form to OutputFile, with the
// progress dots on the console. Always true; failed I/O checks end the process.
bool DecompileFile(TextReader& InputFile, TextWriter& OutputFile, ConsoleOut& console);

// The same for any decoder output (see escape_decoder.h): the one loop behind both.
template <typename Out>
void DecodeLineTo(std::string_view CompiledLine, Out& out);

// --- implementation of the templates ---

namespace internal {
extern const std::array<bool, 256> kIsControlByte;
// The vocabulary's keyword texts by code byte, fetched once: the loop needs one for
// nearly every code.
extern const std::array<PaddedText, 256> kSingleByteKeywords;
extern const std::array<PaddedText, 256> kControlFKeywords;
extern const std::array<PaddedText, 256> kControlKKeywords;

// Where the plain run that goes on at `pos` ends. Every code byte is below 28, so
// eight bytes at a time are tested for one below 28 first; the table decides on those.
inline std::size_t PlainRunEnd(const char* data, std::size_t pos, std::size_t length) {
  constexpr std::uint64_t kOnes = 0x0101010101010101ull;
  constexpr std::uint64_t kHighs = 0x8080808080808080ull;
  while (pos + 8 <= length) {
    std::uint64_t word;
    std::memcpy(&word, data + pos, sizeof word);
    // The high bit of each byte below 28 (and of none above it), as in a test for a
    // zero byte.
    const std::uint64_t low = (word - kOnes * 28) & ~word & kHighs;
    if (low == 0) {
      pos += 8;
      continue;
    }
#if defined(__GNUC__) && __BYTE_ORDER__ == __ORDER_LITTLE_ENDIAN__
    // The lowest flag is the first byte below 28 (a borrow only runs upwards).
    pos += static_cast<std::size_t>(__builtin_ctzll(low)) / 8;
    if (kIsControlByte[static_cast<unsigned char>(data[pos])]) return pos;
    ++pos;
#else
    for (const std::size_t stop = pos + 8; pos < stop; ++pos) {
      if (kIsControlByte[static_cast<unsigned char>(data[pos])]) return pos;
    }
#endif
  }
  while (pos < length && !kIsControlByte[static_cast<unsigned char>(data[pos])]) ++pos;
  return pos;
}
}  // namespace internal

inline bool IsControlByte(unsigned char byte) { return internal::kIsControlByte[byte]; }

template <typename SplitFn>
void DecodeCompiledLine(std::string_view CompiledLine, std::string& DecodedLine,
                        SplitFn&& split) {
  StringOutput<std::remove_reference_t<SplitFn>> out(DecodedLine, split);
  DecodeLineTo(CompiledLine, out);
}

template <typename Out>
void DecodeLineTo(std::string_view CompiledLine, Out& output) {
  // The loop works on a copy of the output that nothing else can see, so that the
  // bytes it writes cannot touch it and its state stays in registers.
  Out out = output;
  const char* const data = CompiledLine.data();
  const std::size_t length = CompiledLine.size();
  std::size_t LinePos = 0;
  while (LinePos < length) {
    const unsigned char b = static_cast<unsigned char>(data[LinePos]);
    if (!IsControlByte(b)) {
      // A run of plain characters is copied in one piece, up to where a split falls.
      const std::size_t run_end = internal::PlainRunEnd(data, LinePos + 1, length);
      while (LinePos < run_end) {
        const std::size_t size = out.size();
        const std::size_t room = size > kSplitThreshold ? 1 : kSplitThreshold + 1 - size;
        const std::size_t take = std::min(room, run_end - LinePos);
        if (take <= kPaddedSize && length - LinePos >= kPaddedSize) {
          // Most runs are short: one fixed-size copy.
          out.Reserve(kPaddedSize);
          out.PutPadded(data + LinePos, take);
        } else {
          out.Append(data + LinePos, take);
        }
        LinePos += take;
        if (size + take > kSplitThreshold) out.Split();
      }
      continue;
    }
    out.Reserve(kMaxCodeText);
    switch (b) {
      case kControlF:
        ++LinePos;
        if (LinePos < length) {
          const unsigned char letter = static_cast<unsigned char>(data[LinePos]);
          internal::PutText(out, internal::kControlFKeywords[letter]);
        }
        break;
      case kControlK:
        ++LinePos;
        if (LinePos < length) {
          const unsigned char letter = static_cast<unsigned char>(data[LinePos]);
          internal::PutText(out, internal::kControlKKeywords[letter]);
        }
        break;
      case kEsc:
        LinePos = internal::DecodeEscapeAt(CompiledLine, out, LinePos);
        break;
      default:
        internal::PutText(out, internal::kSingleByteKeywords[b]);
        break;
    }
    ++LinePos;
  }
  output = out;
}

}  // namespace vorn

#endif  // VORN_DECOMPILER_LINE_DECODER_H_
