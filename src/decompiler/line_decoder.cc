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

std::array<std::string_view, 256> KeywordsByByte(KeywordOfByte keyword) {
  std::array<std::string_view, 256> keywords{};
  for (int byte = 0; byte < 256; ++byte) {
    keywords[byte] = keyword(static_cast<unsigned char>(byte));
  }
  return keywords;
}
}  // namespace

const std::array<std::string_view, 256> kSingleByteKeywords =
    KeywordsByByte(SingleByteKeyword);
const std::array<std::string_view, 256> kControlFKeywords = KeywordsByByte(ControlFKeyword);
const std::array<std::string_view, 256> kControlKKeywords = KeywordsByByte(ControlKKeyword);

}  // namespace internal

bool DecompileFile(TextReader& InputFile, TextWriter& OutputFile, ConsoleOut& console) {
  console.Write("  Parsing the input file.", site::kConsoleWrite);
  std::string CompiledLine;
  std::string DecodedLine;
  const auto write_line = [&OutputFile](const std::string& line) {
    IoCheck(OutputFile.WriteLine(line), site::kDecompilerWrite);
  };
  std::size_t LineCount = 0;
  for (;;) {
    bool at_end = false;
    IoCheck(InputFile.AtEnd(&at_end), site::kDecompilerAtEnd);
    if (at_end) break;
    ++LineCount;
    DecodedLine.clear();
    IoCheck(InputFile.ReadLine(&CompiledLine), site::kDecompilerRead);
    DecodeCompiledLine(CompiledLine, DecodedLine, write_line);
    if (LineCount % kProgressPeriod == 0) console.Write(".", site::kConsoleWrite);
    write_line(DecodedLine);
  }
  console.Write("Done!", site::kConsoleWrite);
  console.LineEnd(site::kConsoleWrite);
  console.LineEnd(site::kConsoleWrite);
  return true;
}

}  // namespace vorn
