#include "decompiler/line_decoder.h"

#include <cstdlib>

#include "text/io_site.h"

namespace vorn {
namespace internal {
namespace {

PaddedText Padded(std::string_view text) {
  // The writer's room for a stretch of events counts on every text fitting one block.
  if (text.size() > kPaddedSize) std::abort();
  PaddedText padded;
  text.copy(padded.text, kPaddedSize);
  padded.size = text.size();
  return padded;
}

KeywordTexts BuildKeywordTexts() {
  KeywordTexts texts;
  for (KeywordId id = 1; id <= kLastKeyword; ++id) {
    const std::string name = KeywordById(id).name;
    texts.plain[static_cast<std::size_t>(id)] = Padded("[" + name + "]");
    texts.open[static_cast<std::size_t>(id)] = Padded("[" + name + "(");
  }
  texts.comma = Padded(",");
  texts.close = Padded(")]");
  return texts;
}

}  // namespace

const KeywordTexts kKeywordTexts = BuildKeywordTexts();

namespace {

// Where the events of a line end; a lone ^F or ^K at the end makes none.
struct EventsEnd {
  const char* end = nullptr;
  void Reach(std::string_view bytes) { end = bytes.data() + bytes.size(); }
  void OnText(std::string_view run) { Reach(run); }
  void OnControl(const ControlEvent& event) { Reach(event.bytes); }
  void OnHostCode(const HostCodeEvent& event) { Reach(event.bytes); }
  void OnScreen(const ScreenEvent& event) { Reach(event.bytes); }
  void OnForeign(const ForeignEvent& event) { Reach(event.bytes); }
};

}  // namespace

bool EndsInLoneHostCode(std::string_view line) {
  // Rare enough (a line that ends in ^F or ^K) to be parsed once more.
  EventsEnd events;
  ParseLinePlain(line, events);
  const char* const line_end = line.data() + line.size();
  return events.end != line_end;
}

}  // namespace internal

namespace {

// Decoder output straight into the output file's buffer: no line is built apart and
// copied. A line may reach past the buffer; then its first part is written out.
struct WriterOutput : LineBuilder {
  explicit WriterOutput(TextWriter& writer) : LineBuilder(writer, Mode::kInParts) {}
};
static_assert(kPaddedSize == LineBuilder::kBlockSize, "a padded keyword is one block");

// What ends each line of the whole-buffer reading: the same checks, progress dots and
// line ends as the line loop below.
struct LineEnds {
  ConsoleOut& console;
  // Lines left before the next progress dot: a count down costs a tenth of the
  // instructions of a line number's remainder.
  std::size_t& lines_to_dot;
  bool ends_every_line;
  IoFailure failure;

  bool operator()(WriterOutput& out, bool ended) {
    if (out.error() != 0) {
      failure = IoFailure{out.error(), site::kDecompilerWrite};
      return false;
    }
    if (--lines_to_dot == 0) {
      lines_to_dot = kProgressPeriod;
      if (const int error = console.Write(".")) {
        failure = IoFailure{error, site::kConsoleWrite};
        return false;
      }
    }
    if (ended || ends_every_line) out.EndLine();
    return true;
  }
};

IoFailure DecodeFile(TextReader& InputFile, WriterOutput& out, ConsoleOut& console,
                     const DecompileSettings& settings) {
  const bool ends_every_line = EndsEveryLine(settings.line_ends);
  std::string spill;
  std::string_view CompiledLine;
  std::size_t lines_to_dot = kProgressPeriod;
  for (;;) {
    bool at_end = false;
    VORN_RETURN_IF_FAILED(InputFile.AtEnd(&at_end), site::kDecompilerAtEnd);
    if (at_end) return {};
    if (!settings.line_at_a_time) {
      std::string_view lines;
      VORN_RETURN_IF_FAILED(InputFile.ReadWholeLines(&lines), site::kDecompilerRead);
      if (!lines.empty()) {
        LineEnds line_ends{console, lines_to_dot, ends_every_line, {}};
        const std::size_t stop =
            settings.through_events
                ? DecodeLinesTo(lines, settings.line_ends, out, settings.keep_unknown_codes,
                                line_ends)
                : DecodeLinesDirectTo(lines, settings.line_ends, out,
                                      settings.keep_unknown_codes, line_ends);
        VORN_RETURN_IF_STEP_FAILED(line_ends.failure);
        // A Ctrl-Z ends the text: it and what follows are read again from there.
        if (stop != lines.size()) InputFile.GiveBack(lines.size() - stop);
        continue;
      }
    }
    // No line end is buffered: the line goes on past the buffer, or ends the input.
    VORN_RETURN_IF_FAILED(InputFile.ReadLineView(&CompiledLine, &spill),
                          site::kDecompilerRead);
    DecodeLineTo(CompiledLine, out, settings.keep_unknown_codes);
    // A failed write stops the run before the next progress dot.
    VORN_RETURN_IF_FAILED(out.error(), site::kDecompilerWrite);
    if (--lines_to_dot == 0) {
      lines_to_dot = kProgressPeriod;
      VORN_RETURN_IF_FAILED(console.Write("."), site::kConsoleWrite);
    }
    // Only the last line can lack a line end.
    if (ends_every_line || InputFile.LineEnded()) out.EndLine();
  }
}

}  // namespace

std::string DecodeCompiledLine(std::string_view CompiledLine,
                               const DecompileSettings& settings) {
  std::string decoded;
  StringOutput out(decoded);
  DecodeLineTo(CompiledLine, out, settings.keep_unknown_codes);
  return decoded;
}

IoFailure DecompileFile(TextReader& InputFile, TextWriter& OutputFile, ConsoleOut& console,
                        const DecompileSettings& settings) {
  VORN_RETURN_IF_FAILED(console.Write("  Parsing the input file."), site::kConsoleWrite);
  InputFile.SetLineEndRule(settings.line_ends);
  WriterOutput out(OutputFile);
  VORN_RETURN_IF_STEP_FAILED(DecodeFile(InputFile, out, console, settings));
  VORN_RETURN_IF_FAILED(out.Finish(), site::kDecompilerWrite);
  // A Ctrl-Z that ends the input and what follows it (a SAUCE record) are copied as
  // they are.
  bool failed_read = false;
  VORN_RETURN_IF_FAILED(CopyRest(InputFile, OutputFile, &failed_read),
                        failed_read ? site::kDecompilerRead : site::kDecompilerWrite);
  VORN_RETURN_IF_FAILED(console.Write("Done!"), site::kConsoleWrite);
  VORN_RETURN_IF_FAILED(console.LineEnd(), site::kConsoleWrite);
  VORN_RETURN_IF_FAILED(console.LineEnd(), site::kConsoleWrite);
  return {};
}

}  // namespace vorn
