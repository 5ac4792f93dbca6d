#include "compiler/compile_driver.h"

#include <cstring>
#include <memory>

#include "compiler/bracket_scanner.h"
#include "compiler/colour_merge.h"
#include "compiler/include_reader.h"
#include "shell/io_check.h"

namespace vorn {
namespace {

constexpr std::size_t kLineEndSize = 2;

// A main line's output, built right in the writer's free space while it fits there with
// its line end, else in a buffer of its own. Either way the writer sees what
// WriteLine would have given it, flushes at the same points included.
class LineOut {
 public:
  explicit LineOut(TextWriter& writer) : writer_(writer) {}

  void Start() {
    in_writer_ = writer_.IsOpen() && writer_.Space() >= kLineEndSize;
    if (in_writer_) {
      begin_ = writer_.Tail();
      limit_ = begin_ + (writer_.Space() - kLineEndSize);
      end_ = begin_;
    } else {
      end_ = begin_ = own_.get();
      limit_ = begin_ + own_size_;
      if (own_ == nullptr) Grow(1);
    }
  }

  void Append(const char* data, std::size_t size) {
    // An empty code text may view no bytes at all.
    if (size == 0) return;
    if (size > static_cast<std::size_t>(limit_ - end_)) Grow(size);
    std::memcpy(end_, data, size);
    end_ += size;
  }

  // The same for `size` bytes of which `readable` may be read: a short run is moved as
  // one fixed-size block when there is room for it, which beats a call to memcpy.
  void AppendPadded(const char* data, std::size_t size, std::size_t readable) {
    const std::size_t room = static_cast<std::size_t>(limit_ - end_);
    if (size <= 8 && readable >= 8 && room >= 8) {
      std::memcpy(end_, data, 8);
    } else if (size <= 16 && readable >= 16 && room >= 16) {
      std::memcpy(end_, data, 16);
    } else if (size <= 32 && readable >= 32 && room >= 32) {
      std::memcpy(end_, data, 32);
    } else {
      Append(data, size);
      return;
    }
    end_ += size;
  }

  char* data() const { return begin_; }
  std::size_t size() const { return static_cast<std::size_t>(end_ - begin_); }
  void Shrink(std::size_t size) { end_ = begin_ + size; }

  // Ends the line and hands it to the writer. Returns 0 or an error number.
  int Finish() {
    if (!in_writer_) return writer_.WriteLine(std::string_view(begin_, size()));
    end_[0] = kCr;
    end_[1] = kLf;
    writer_.Advance(size() + kLineEndSize);
    return 0;
  }

 private:
  // Moves the line to a larger buffer of its own.
  void Grow(std::size_t more) {
    const std::size_t size = this->size();
    // A line built in the writer may already hold more than any buffer of its own.
    std::size_t capacity = own_size_ < 4096 ? 4096 : own_size_;
    while (capacity < size || capacity - size < more) capacity *= 2;
    if (in_writer_ || capacity > own_size_) {
      std::unique_ptr<char[]> bigger(new char[capacity]);
      if (size != 0) std::memcpy(bigger.get(), begin_, size);
      own_ = std::move(bigger);
      own_size_ = capacity;
    }
    in_writer_ = false;
    begin_ = own_.get();
    end_ = begin_ + size;
    limit_ = begin_ + own_size_;
  }

  TextWriter& writer_;
  bool in_writer_ = false;
  char* begin_ = nullptr;
  char* end_ = nullptr;
  char* limit_ = nullptr;
  std::unique_ptr<char[]> own_;
  std::size_t own_size_ = 0;
};

}  // namespace

void WriteOutputLine(CompilerState& state, IoSite site) {
  IoCheck(state.OutputFile->WriteLine(state.OutputLine), site);
  state.OutputLine.clear();
  state.merge_resume = 0;
}

bool CompileFile(CompilerState& state, TextReader& InputFile) {
  ConsoleOut& console = *state.console;
  console.Write("  Parsing the input file", site::kConsoleWrite);
  std::size_t line_count = 0;
  BracketMap brackets;
  LineOut out(*state.OutputFile);
  std::string spill;
  for (;;) {
    bool at_end = false;
    IoCheck(InputFile.AtEnd(&at_end), site::kCompilerAtEnd);
    if (at_end) break;
    ++line_count;
    state.SourceRest.Clear();
    state.OutputLine.clear();
    state.merge_resume = 0;
    state.IncludePending = false;
    // The line is read in place: the reader is left alone until the line is done.
    std::string_view line;
    IoCheck(InputFile.ReadLineView(&line, &spill), site::kCompilerRead);
    brackets.Build(line);
    out.Start();
    std::size_t pos = 0;
    bool included = false;
    while (pos < line.size() && !included) {
      TakePieceOf(state, line, pos, brackets, out);
      included = state.IncludePending;
    }
    if (included) {
      // The include compiles into OutputLine, and the rest of the line follows it there;
      // SourceRest keeps that rest meanwhile.
      SourceText& rest = state.SourceRest;
      rest.text.assign(line.data(), line.size());
      rest.pos = pos;
      state.OutputLine.assign(out.data(), out.size());
      StringOut string_out(state.OutputLine);
      CompileIncludeFile(state);
      while (!rest.empty()) {
        TakePieceOf(state, rest.text, rest.pos, brackets, string_out);
        if (state.IncludePending) CompileIncludeFile(state);
      }
      // A merge over text without ESC changes nothing, so the merge itself is the test.
      if (state.AnsiEnabled) MergeColourSequences(state.OutputLine, state.merge_resume);
      if (line_count % kCompilerProgressPeriod == 0) console.Write(".", site::kConsoleWrite);
      WriteOutputLine(state, site::kCompilerWrite);
      continue;
    }
    if (state.AnsiEnabled) {
      std::size_t resume = 0;
      out.Shrink(MergeColourSequences(out.data(), out.size(), resume));
    }
    if (line_count % kCompilerProgressPeriod == 0) console.Write(".", site::kConsoleWrite);
    IoCheck(out.Finish(), site::kCompilerWrite);
  }
  console.Write("Done!", site::kConsoleWrite);
  console.LineEnd(site::kConsoleWrite);
  console.LineEnd(site::kConsoleWrite);
  return true;
}

}  // namespace vorn
