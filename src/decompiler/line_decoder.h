// The decompiler's conversion loop: compiled display lines become source lines, host
// codes become their keywords and escape sequences go to the escape decoder.
#ifndef VORN_DECOMPILER_LINE_DECODER_H_
#define VORN_DECOMPILER_LINE_DECODER_H_

#include <array>
#include <cstddef>
#include <string>
#include <string_view>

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

// --- implementation of the template ---

namespace internal {
extern const std::array<bool, 256> kIsControlByte;
// The vocabulary's keyword texts by code byte, fetched once: the loop needs one for
// nearly every code.
extern const std::array<std::string_view, 256> kSingleByteKeywords;
extern const std::array<std::string_view, 256> kControlFKeywords;
extern const std::array<std::string_view, 256> kControlKKeywords;
}  // namespace internal

inline bool IsControlByte(unsigned char byte) { return internal::kIsControlByte[byte]; }

template <typename SplitFn>
void DecodeCompiledLine(std::string_view CompiledLine, std::string& DecodedLine,
                        SplitFn&& split) {
  const std::size_t length = CompiledLine.size();
  std::size_t LinePos = 0;
  while (LinePos < length) {
    const unsigned char b = static_cast<unsigned char>(CompiledLine[LinePos]);
    if (!IsControlByte(b)) {
      // A run of plain characters is copied in one piece, up to where a split falls.
      std::size_t run_end = LinePos + 1;
      while (run_end < length &&
             !IsControlByte(static_cast<unsigned char>(CompiledLine[run_end]))) {
        ++run_end;
      }
      while (LinePos < run_end) {
        const std::size_t room = DecodedLine.size() > kSplitThreshold
                                     ? 1
                                     : kSplitThreshold + 1 - DecodedLine.size();
        const std::size_t take = std::min(room, run_end - LinePos);
        DecodedLine.append(CompiledLine.data() + LinePos, take);
        LinePos += take;
        if (DecodedLine.size() > kSplitThreshold) {
          split(DecodedLine);
          DecodedLine.clear();
        }
      }
      continue;
    }
    switch (b) {
      case kControlF:
        ++LinePos;
        if (LinePos < length) {
          DecodedLine += internal::kControlFKeywords[static_cast<unsigned char>(
              CompiledLine[LinePos])];
        }
        break;
      case kControlK:
        ++LinePos;
        if (LinePos < length) {
          DecodedLine += internal::kControlKKeywords[static_cast<unsigned char>(
              CompiledLine[LinePos])];
        }
        break;
      case kEsc:
        DecodeEscape(CompiledLine, DecodedLine, LinePos);
        break;
      default:
        DecodedLine += internal::kSingleByteKeywords[b];
        break;
    }
    ++LinePos;
  }
}

}  // namespace vorn

#endif  // VORN_DECOMPILER_LINE_DECODER_H_
