// Helpers shared by the fuzz targets: a failed property aborts with a message, so
// libFuzzer keeps the input; the line rules are restated here in their plainest form,
// independently of the reader under test.
#ifndef VORN_FUZZ_FUZZ_SUPPORT_H_
#define VORN_FUZZ_FUZZ_SUPPORT_H_

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>
#include <vector>

#include "text/line_file.h"

namespace vorn_fuzz {

[[noreturn]] inline void Fail(const char* property, const char* file, int line) {
  std::fprintf(stderr, "%s:%d: property failed: %s\n", file, line, property);
  std::abort();
}

#define FUZZ_CHECK(condition) \
  ((condition) ? (void)0 : ::vorn_fuzz::Fail(#condition, __FILE__, __LINE__))

// The lines of a text file: each ends at CR (an LF right after it belongs to the line
// end) or at Ctrl-Z, which also ends the file; a last line without a line end counts.
inline std::vector<std::string> SplitTextLines(std::string_view data) {
  std::vector<std::string> lines;
  std::size_t pos = 0;
  while (pos < data.size() && data[pos] != 26) {
    std::string line;
    while (pos < data.size() && data[pos] != 13 && data[pos] != 26) line += data[pos++];
    if (pos < data.size() && data[pos] == 13) {
      ++pos;
      if (pos < data.size() && data[pos] == 10) ++pos;
    }
    lines.push_back(line);
  }
  return lines;
}

// A line of a text split by the rule that only CR LF ends a line, and whether it did.
struct CrLfLine {
  std::string text;
  bool ended;
  bool operator==(const CrLfLine& other) const {
    return text == other.text && ended == other.ended;
  }
};

// The lines of a text up to its first Ctrl-Z, by that rule.
inline std::vector<CrLfLine> SplitCrLfTextLines(std::string_view data) {
  data = data.substr(0, data.find('\x1a'));
  std::vector<CrLfLine> lines;
  std::size_t pos = 0;
  while (pos < data.size()) {
    const std::size_t end = data.find("\r\n", pos);
    if (end == std::string_view::npos) {
      lines.push_back({std::string(data.substr(pos)), false});
      break;
    }
    lines.push_back({std::string(data.substr(pos, end - pos)), true});
    pos = end + 2;
  }
  return lines;
}

// A Ctrl-Z that ends a text and every byte after it; empty when there is none.
inline std::string_view TailOf(std::string_view data) {
  const std::size_t ctrl_z = data.find('\x1a');
  return ctrl_z == std::string_view::npos ? std::string_view() : data.substr(ctrl_z);
}

// The lines of written output, which must be CR LF lines with no other CR.
inline std::vector<std::string> SplitCrLfLines(std::string_view out) {
  std::vector<std::string> lines;
  std::size_t start = 0;
  while (start < out.size()) {
    const std::size_t cr = out.find('\r', start);
    FUZZ_CHECK(cr != std::string_view::npos);  // the last line has its line end
    FUZZ_CHECK(cr + 1 < out.size() && out[cr + 1] == '\n');
    lines.emplace_back(out.substr(start, cr - start));
    start = cr + 2;
  }
  return lines;
}

// Reads the fuzzer's bytes front to back; past the end every read gives 0.
class ByteCursor {
 public:
  ByteCursor(const std::uint8_t* data, std::size_t size) : data_(data), size_(size) {}
  std::uint8_t Byte() { return pos_ < size_ ? data_[pos_++] : 0; }
  std::string_view Rest() const {
    return std::string_view(reinterpret_cast<const char*>(data_) + pos_, size_ - pos_);
  }

 private:
  const std::uint8_t* data_;
  std::size_t size_;
  std::size_t pos_ = 0;
};

// A chunk size for a MemorySource: mostly small, to put every line end and code
// across a read boundary, sometimes whole.
inline std::size_t ChunkSize(std::uint8_t selector) {
  return selector >= 0xF0 ? std::size_t{1} << 20 : static_cast<std::size_t>(selector % 17) + 1;
}

// A writer buffer size: mostly a few bytes, so that every line crosses the buffer's end
// somewhere, sometimes the programs' own.
inline std::size_t WriterSize(std::uint8_t selector) {
  static constexpr std::size_t kSizes[] = {vorn::TextWriter::kBufferSize, 1, 2, 3, 17, 64, 5,
                                           200};
  return kSizes[selector % 8];
}

// The data repeated until it holds at least `size` bytes, so that its lines cross the
// ends of the programs' own reader and writer buffers.
inline std::string Stretched(std::string_view data, std::size_t size) {
  std::string stretched;
  if (data.empty()) return stretched;
  stretched.reserve(size + data.size());
  while (stretched.size() < size) stretched.append(data.data(), data.size());
  return stretched;
}
// Past the reader's buffer twice and the writer's once.
constexpr std::size_t kStretchedSize = 600 * 1024;

}  // namespace vorn_fuzz

#endif  // VORN_FUZZ_FUZZ_SUPPORT_H_
