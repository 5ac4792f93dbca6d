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
class WriterOutput {
 public:
  explicit WriterOutput(TextWriter& writer) : writer_(&writer) { Take(); }

  std::size_t size() const {
    return written_ + static_cast<std::size_t>(next_ - line_start_);
  }
  void Append(const char* data, std::size_t size) {
    while (static_cast<std::size_t>(end_ - next_) < size) {
      const std::size_t part = static_cast<std::size_t>(end_ - next_);
      std::memcpy(next_, data, part);
      next_ += part;
      data += part;
      size -= part;
      Drain();
    }
    std::memcpy(next_, data, size);
    next_ += size;
  }
  void Reserve(std::size_t size) {
    if (static_cast<std::size_t>(end_ - next_) < size) Drain();
  }
  void Put(const char* data, std::size_t size) {
    std::memcpy(next_, data, size);
    next_ += size;
  }
  void PutPadded(const char* data, std::size_t size) {
    std::memcpy(next_, data, kPaddedSize);
    next_ += size;
  }
  void Split() {
    Reserve(2);
    next_[0] = kCr;
    next_[1] = kLf;
    next_ += 2;
    line_start_ = next_;
    written_ = 0;
  }
  // Leaves what was put in the buffer to the writer.
  void Finish() { writer_->Advance(static_cast<std::size_t>(next_ - writer_->Tail())); }

 private:
  void Take() {
    next_ = line_start_ = writer_->Tail();
    end_ = next_ + writer_->Space();
  }
  // Takes and gives the output by value, so that the loop's copy is never seen from
  // outside and can stay in registers.
  void Drain() { *this = Drained(*this); }
  VORN_NOINLINE static WriterOutput Drained(WriterOutput out) {
    out.written_ += static_cast<std::size_t>(out.next_ - out.line_start_);
    out.Finish();
    IoCheck(out.writer_->Flush(), site::kDecompilerWrite);
    out.Take();
    return out;
  }

  TextWriter* writer_;
  char* next_ = nullptr;
  char* end_ = nullptr;
  char* line_start_ = nullptr;
  std::size_t written_ = 0;  // bytes of the current line already written out
};

// The loop for any output, in one place for the buffered and the plain writer.
template <typename Out>
void DecodeFile(TextReader& InputFile, Out& out, ConsoleOut& console) {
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
    if (LineCount % kProgressPeriod == 0) console.Write(".", site::kConsoleWrite);
    out.Split();
  }
}

}  // namespace

bool DecompileFile(TextReader& InputFile, TextWriter& OutputFile, ConsoleOut& console) {
  console.Write("  Parsing the input file.", site::kConsoleWrite);
  if (OutputFile.IsOpen()) {
    WriterOutput out(OutputFile);
    DecodeFile(InputFile, out, console);
    out.Finish();
  } else {
    // A writer that is not open has no buffer: each line's write reports it.
    std::string DecodedLine;
    const auto write_line = [&OutputFile](const std::string& line) {
      IoCheck(OutputFile.WriteLine(line), site::kDecompilerWrite);
    };
    StringOutput<decltype(write_line)> out(DecodedLine, write_line);
    DecodeFile(InputFile, out, console);
  }
  console.Write("Done!", site::kConsoleWrite);
  console.LineEnd(site::kConsoleWrite);
  console.LineEnd(site::kConsoleWrite);
  return true;
}

}  // namespace vorn
