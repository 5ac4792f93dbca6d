// TextReader against the text-file rules: whole-file reading gives the plain split of
// the bytes by either rule of line ends, whatever the read sizes; and a mix of line, keyboard-line, byte and end
// tests (the way a dialogue and an include of standard input share one reader) follows
// a small model of the same rules.
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "fuzz_support.h"
#include "text/line_file.h"

namespace {

using vorn::TextReader;
using vorn_fuzz::ByteCursor;

// Hands out the data in reads whose sizes follow a fuzzer-chosen pattern.
class PatternSource : public vorn::ByteSource {
 public:
  PatternSource(std::string data, std::vector<std::size_t> sizes)
      : data_(std::move(data)), sizes_(std::move(sizes)) {}
  int Read(char* buffer, std::size_t capacity, std::size_t* count) override {
    std::size_t size = sizes_.empty() ? capacity : sizes_[next_++ % sizes_.size()];
    if (size > capacity) size = capacity;
    if (size > data_.size() - pos_) size = data_.size() - pos_;
    std::memcpy(buffer, data_.data() + pos_, size);
    pos_ += size;
    *count = size;
    return 0;
  }

 private:
  std::string data_;
  std::vector<std::size_t> sizes_;
  std::size_t next_ = 0;
  std::size_t pos_ = 0;
};

// The reader's rules over a plain position. A CR that ended a line (of either kind)
// takes an LF right after it along, but only once the next call looks at it.
class ReaderModel {
 public:
  explicit ReaderModel(std::string data) : data_(std::move(data)) {}

  bool AtEnd() {
    SkipPendingLf();
    return pos_ == data_.size() || data_[pos_] == vorn::kCtrlZ;
  }
  std::string ReadLine() {
    SkipPendingLf();
    std::string line;
    while (pos_ < data_.size() && data_[pos_] != vorn::kCr && data_[pos_] != vorn::kCtrlZ) {
      line += data_[pos_++];
    }
    if (pos_ < data_.size() && data_[pos_] == vorn::kCr) {
      ++pos_;
      pending_lf_ = true;
    }
    return line;
  }
  int ReadByte() {
    SkipPendingLf();
    if (pos_ == data_.size()) return TextReader::kEndOfInput;
    return static_cast<unsigned char>(data_[pos_++]);
  }
  std::string ReadKeyboardLine(bool* got_any) {
    SkipPendingLf();
    *got_any = pos_ < data_.size();
    std::string line;
    while (pos_ < data_.size()) {
      const char byte = data_[pos_++];
      if (byte == vorn::kLf) break;
      if (byte == vorn::kCr) {
        pending_lf_ = true;
        break;
      }
      line += byte;
    }
    return line;
  }

 private:
  void SkipPendingLf() {
    if (pending_lf_ && pos_ < data_.size() && data_[pos_] == vorn::kLf) ++pos_;
    pending_lf_ = false;
  }

  std::string data_;
  std::size_t pos_ = 0;
  bool pending_lf_ = false;
};

void CheckWholeFile(const std::string& data, std::size_t chunk) {
  TextReader reader(std::make_unique<vorn::MemorySource>(data, chunk));
  std::vector<std::string> lines;
  for (;;) {
    bool at_end = true;
    FUZZ_CHECK(reader.AtEnd(&at_end) == 0);
    if (at_end) break;
    FUZZ_CHECK(lines.size() <= data.size());  // every line but an empty file's uses a byte
    lines.emplace_back();
    FUZZ_CHECK(reader.ReadLine(&lines.back()) == 0);
  }
  FUZZ_CHECK(lines == vorn_fuzz::SplitTextLines(data));
  // Once at the end, it stays there.
  bool at_end = false;
  FUZZ_CHECK(reader.AtEnd(&at_end) == 0 && at_end);
  FUZZ_CHECK(reader.Close() == 0);
  std::string line;
  FUZZ_CHECK(reader.ReadLine(&line) == vorn::kErrorNotOpenForReading);
}

// By --lf newline's rule every LF ends a line, with a CR right before it if there is
// one; and the line ends counted before each line are the lines before it.
void CheckWholeFileByLf(const std::string& data, std::vector<std::size_t> sizes) {
  TextReader reader(std::make_unique<PatternSource>(data, std::move(sizes)));
  reader.SetLineEndRule(vorn::LineEndRule::kCrLfOrLf);
  std::vector<vorn_fuzz::CrLfLine> lines;
  std::string spill;
  for (;;) {
    bool at_end = true;
    FUZZ_CHECK(reader.AtEnd(&at_end) == 0);
    if (at_end) break;
    FUZZ_CHECK(lines.size() <= data.size());
    std::string_view line;
    FUZZ_CHECK(reader.ReadLineView(&line, &spill) == 0);
    FUZZ_CHECK(reader.LineEndFeeds() == lines.size());
    FUZZ_CHECK(line.find('\n') == std::string_view::npos);
    lines.push_back({std::string(line), reader.LineEnded()});
  }
  const std::string_view text = std::string_view(data).substr(0, data.find('\x1a'));
  std::vector<vorn_fuzz::CrLfLine> expected;
  for (std::size_t pos = 0; pos < text.size();) {
    const std::size_t lf = text.find('\n', pos);
    if (lf == std::string_view::npos) {
      expected.push_back({std::string(text.substr(pos)), false});
      break;
    }
    const std::size_t end = lf > pos && text[lf - 1] == '\r' ? lf - 1 : lf;
    expected.push_back({std::string(text.substr(pos, end - pos)), true});
    pos = lf + 1;
  }
  FUZZ_CHECK(lines == expected);
}

void CheckWholeFileByCrLf(const std::string& data, std::vector<std::size_t> sizes) {
  TextReader reader(std::make_unique<PatternSource>(data, std::move(sizes)));
  reader.SetLineEndRule(vorn::LineEndRule::kCrLf);
  std::vector<vorn_fuzz::CrLfLine> lines;
  std::string spill;
  for (;;) {
    bool at_end = true;
    FUZZ_CHECK(reader.AtEnd(&at_end) == 0);
    if (at_end) break;
    FUZZ_CHECK(lines.size() <= data.size());
    std::string_view line;
    FUZZ_CHECK(reader.ReadLineView(&line, &spill) == 0);
    lines.push_back({std::string(line), reader.LineEnded()});
  }
  FUZZ_CHECK(lines == vorn_fuzz::SplitCrLfTextLines(data));
  // What is left is the Ctrl-Z and its tail, unchanged.
  std::string rest;
  for (;;) {
    std::string_view piece;
    FUZZ_CHECK(reader.ReadRaw(&piece) == 0);
    if (piece.empty()) break;
    rest += piece;
  }
  FUZZ_CHECK(rest == vorn_fuzz::TailOf(data));
}

void CheckMixedCalls(const std::string& data, const std::string& script,
                     std::vector<std::size_t> sizes) {
  TextReader reader(std::make_unique<PatternSource>(data, std::move(sizes)));
  ReaderModel model(data);
  // Each script byte picks one call; enough calls to reach the end and go past it.
  for (const char op : script) {
    switch (static_cast<unsigned char>(op) % 4) {
      case 0: {
        bool at_end = false;
        FUZZ_CHECK(reader.AtEnd(&at_end) == 0);
        FUZZ_CHECK(at_end == model.AtEnd());
        break;
      }
      case 1: {
        std::string line = "stale";
        FUZZ_CHECK(reader.ReadLine(&line) == 0);
        FUZZ_CHECK(line == model.ReadLine());
        break;
      }
      case 2: {
        int byte = -2;
        FUZZ_CHECK(reader.ReadByte(&byte) == 0);
        FUZZ_CHECK(byte == model.ReadByte());
        break;
      }
      case 3: {
        std::string line = "stale";
        bool got_any = false;
        bool model_got_any = false;
        FUZZ_CHECK(reader.ReadKeyboardLine(&line, &got_any) == 0);
        FUZZ_CHECK(line == model.ReadKeyboardLine(&model_got_any));
        FUZZ_CHECK(got_any == model_got_any);
        break;
      }
    }
  }
}

}  // namespace

// Input: a chunk selector, a count of read sizes and the sizes, the length of a call
// script and the script, then the file's bytes.
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* bytes, std::size_t size) {
  ByteCursor cursor(bytes, size);
  const std::size_t chunk = vorn_fuzz::ChunkSize(cursor.Byte());
  std::vector<std::size_t> sizes(cursor.Byte() % 8);
  for (std::size_t& read_size : sizes) read_size = cursor.Byte() % 8 + 1;
  std::string script(cursor.Byte() % 64, '\0');
  for (char& op : script) op = static_cast<char>(cursor.Byte());
  const std::string data(cursor.Rest());

  CheckWholeFile(data, chunk);
  CheckWholeFileByCrLf(data, sizes);
  CheckWholeFileByLf(data, sizes);
  CheckMixedCalls(data, script, std::move(sizes));
  return 0;
}
