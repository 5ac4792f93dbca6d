#include "decompiler/line_decoder.h"

#include "shell/io_check.h"

namespace vorn {
namespace internal {

const std::array<bool, 256> kIsControlByte = [] {
  std::array<bool, 256> table{};
  for (const unsigned char byte : {1, 2, 3, 4, 5, 6, 7, 11, 12, 23, 24, 27}) {
    table[byte] = true;
  }
  return table;
}();

namespace {
using KeywordOfByte = std::string_view (*)(unsigned char);

std::array<PaddedText, 256> KeywordsByByte(KeywordOfByte keyword) {
  std::array<PaddedText, 256> keywords{};
  for (int byte = 0; byte < 256; ++byte) {
    keywords[byte] = Padded(keyword(static_cast<unsigned char>(byte)));
  }
  return keywords;
}
}  // namespace

const std::array<PaddedText, 256> kSingleByteKeywords = KeywordsByByte(SingleByteKeyword);
const std::array<PaddedText, 256> kControlFKeywords = KeywordsByByte(ControlFKeyword);
const std::array<PaddedText, 256> kControlKKeywords = KeywordsByByte(ControlKKeyword);

}  // namespace internal

namespace {

// Decoder output straight into the output file's buffer: no line is built apart and
// copied. A line may reach past the buffer; then its first part is written out, and
// only its length is kept for the split rule.
struct WriterOutput : LineBuilder {
  explicit WriterOutput(TextWriter& writer) : LineBuilder(writer, Mode::kInParts) {}
  void Split() { EndLine(); }
};
static_assert(kPaddedSize == LineBuilder::kBlockSize, "a padded keyword is one block");

void DecodeFile(TextReader& InputFile, WriterOutput& out, ConsoleOut& console) {
  std::string spill;
  std::string_view CompiledLine;
  std::size_t LineCount = 0;
  for (;;) {
    bool at_end = false;
    IoCheck(InputFile.AtEnd(&at_end), site::kDecompilerAtEnd);
    if (at_end) break;
    ++LineCount;
    IoCheck(InputFile.ReadLineView(&CompiledLine, &spill), site::kDecompilerRead);
    DecodeLineTo(CompiledLine, out);
    // A failed write stops the run before the next progress dot.
    IoCheck(out.error(), site::kDecompilerWrite);
    if (LineCount % kProgressPeriod == 0) console.Write(".", site::kConsoleWrite);
    out.Split();
  }
}

}  // namespace

bool DecompileFile(TextReader& InputFile, TextWriter& OutputFile, ConsoleOut& console) {
  console.Write("  Parsing the input file.", site::kConsoleWrite);
  WriterOutput out(OutputFile);
  DecodeFile(InputFile, out, console);
  IoCheck(out.Finish(), site::kDecompilerWrite);
  console.Write("Done!", site::kConsoleWrite);
  console.LineEnd(site::kConsoleWrite);
  console.LineEnd(site::kConsoleWrite);
  return true;
}

}  // namespace vorn
