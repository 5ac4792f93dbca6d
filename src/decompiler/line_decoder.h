// The decompiler's conversion loop: compiled display lines become source lines. The
// parser cuts each line into events; this writes each event's source text: host codes
// and recognised sequences as their keywords, everything else as its own bytes.
#ifndef VORN_DECOMPILER_LINE_DECODER_H_
#define VORN_DECOMPILER_LINE_DECODER_H_

#include <cstddef>
#include <string>
#include <string_view>

#include "text/console_out.h"
#include "text/io_site.h"
#include "text/line_file.h"

namespace vorn {

// How the decompiler reads and writes: the classic program's rules by default; vorn
// keeps every byte of the picture.
struct DecompileSettings {
  LineEndRule line_ends = LineEndRule::kCr;
  // A ^F or ^K whose next byte is no code letter is copied with that byte (or alone, as
  // the last byte of its line) instead of being dropped.
  bool keep_unknown_codes = false;
  // Reads one line at a time instead of every whole line of the input buffer at once:
  // the plain framing, which the tests hold the fast one to.
  bool line_at_a_time = false;
  // Writes every piece through the parser's events, as the line loop does, instead of
  // the usual pieces from the decompiler's own loop: the plain path, which the tests
  // hold the fast one to.
  bool through_events = false;
};

// The source text of one compiled line (without its line end).
std::string DecodeCompiledLine(std::string_view CompiledLine,
                               const DecompileSettings& settings = {});

// Reads InputFile to its end and writes its source form to OutputFile, with the
// progress dots on the console. A Ctrl-Z that ends the input is copied to the output
// with every byte after it. Stops at the first failed read or write and returns it;
// everything it needs comes in its arguments, so conversions can run side by side.
IoFailure DecompileFile(TextReader& InputFile, TextWriter& OutputFile, ConsoleOut& console,
                        const DecompileSettings& settings = {});

// --- the decoder's output ---
//
// The decoder writes through an output type with these members:
//   Append(data, n)      bytes of the line, of any length
//   Reserve(n)           room for n bytes, put with the two calls below
//   Put(data, n)         bytes within the room reserved
//   PutPadded(data, n)   the same, where data can be read for kPaddedSize bytes
// and it can be copied: the line loop works on a copy and hands it back at the end.
// The program's output writes straight into the output file's buffer, and copies a
// keyword in one 16-byte move; StringOutput below fills a std::string.

constexpr std::size_t kPaddedSize = 16;
// The most room one event needs: four colour keywords, or a GOTOXY with two numbers,
// and the padding of the last copy.
constexpr std::size_t kMaxCodeText = 64;

// A text in a block that can be copied whole.
struct PaddedText {
  char text[kPaddedSize] = {};
  std::size_t size = 0;
};

class StringOutput {
 public:
  explicit StringOutput(std::string& text) : text_(&text) {}
  void Append(const char* data, std::size_t size) { text_->append(data, size); }
  void Reserve(std::size_t) {}
  void Put(const char* data, std::size_t size) { text_->append(data, size); }
  void PutPadded(const char* data, std::size_t size) { text_->append(data, size); }

 private:
  std::string* text_;
};

// Writes the source text of one line to `out`; `keep_unknown_codes` as in
// DecompileSettings.
template <typename Out>
void DecodeLineTo(std::string_view CompiledLine, Out& out, bool keep_unknown_codes = false);

// Writes the source text of a text of whole lines (TextReader::ReadWholeLines) whose
// line ends are found by `rule`, with `line_end(out, ended)` at each line end, as
// ParseLines calls it; returns where the text stopped, as ParseLines does.
template <typename Out, typename LineEnd>
std::size_t DecodeLinesTo(std::string_view lines, LineEndRule rule, Out& out,
                          bool keep_unknown_codes, LineEnd& line_end);
// The same, with the usual pieces (plain runs, host codes, control bytes, the usual
// sequences) written by the decompiler's own loop instead of through events. Out has
// besides Room(), Next() and MovedTo(next), as LineBuilder has.
template <typename Out, typename LineEnd>
std::size_t DecodeLinesDirectTo(std::string_view lines, LineEndRule rule, Out& out,
                                bool keep_unknown_codes, LineEnd& line_end);

}  // namespace vorn

// The templates' bodies: the keyword texts and the writer of each event.
#include "decompiler/source_writer.h"

#endif  // VORN_DECOMPILER_LINE_DECODER_H_
