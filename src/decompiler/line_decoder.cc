#include "decompiler/line_decoder.h"

#include "text/io_site.h"

namespace vorn {
namespace internal {
namespace {

PaddedText Padded(std::string_view text) {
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

}  // namespace internal

namespace {

// Decoder output straight into the output file's buffer: no line is built apart and
// copied. A line may reach past the buffer; then its first part is written out.
struct WriterOutput : LineBuilder {
  explicit WriterOutput(TextWriter& writer) : LineBuilder(writer, Mode::kInParts) {}
};
static_assert(kPaddedSize == LineBuilder::kBlockSize, "a padded keyword is one block");

IoFailure DecodeFile(TextReader& InputFile, WriterOutput& out, ConsoleOut& console) {
  std::string spill;
  std::string_view CompiledLine;
  std::size_t LineCount = 0;
  for (;;) {
    bool at_end = false;
    VORN_RETURN_IF_FAILED(InputFile.AtEnd(&at_end), site::kDecompilerAtEnd);
    if (at_end) return {};
    ++LineCount;
    VORN_RETURN_IF_FAILED(InputFile.ReadLineView(&CompiledLine, &spill),
                          site::kDecompilerRead);
    DecodeLineTo(CompiledLine, out);
    // A failed write stops the run before the next progress dot.
    VORN_RETURN_IF_FAILED(out.error(), site::kDecompilerWrite);
    if (LineCount % kProgressPeriod == 0) {
      VORN_RETURN_IF_FAILED(console.Write("."), site::kConsoleWrite);
    }
    out.EndLine();
  }
}

}  // namespace

std::string DecodeCompiledLine(std::string_view CompiledLine) {
  std::string decoded;
  StringOutput out(decoded);
  DecodeLineTo(CompiledLine, out);
  return decoded;
}

IoFailure DecompileFile(TextReader& InputFile, TextWriter& OutputFile, ConsoleOut& console) {
  VORN_RETURN_IF_FAILED(console.Write("  Parsing the input file."), site::kConsoleWrite);
  WriterOutput out(OutputFile);
  VORN_RETURN_IF_STEP_FAILED(DecodeFile(InputFile, out, console));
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
