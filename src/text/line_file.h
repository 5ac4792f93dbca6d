// Text files as the display-file formats define them: a line ends at CR (with an LF
// right after it), Ctrl-Z ends the file, a bare LF is an ordinary byte, and every line
// written ends in CR LF. Nothing here prints or exits: failures come back as error
// numbers for the caller's I/O check.
#ifndef VORN_TEXT_LINE_FILE_H_
#define VORN_TEXT_LINE_FILE_H_

#include <cstddef>
#include <memory>
#include <string>
#include <string_view>

namespace vorn {

// Error numbers of our own, beside the operating system's.
constexpr int kErrorShortWrite = 101;
constexpr int kErrorNotOpen = 103;
constexpr int kErrorNotOpenForReading = 104;
constexpr int kErrorNotOpenForWriting = 105;

constexpr char kCr = 13;
constexpr char kLf = 10;
constexpr char kCtrlZ = 26;

// Where a reader takes its bytes from: a file, standard input, or memory.
class ByteSource {
 public:
  virtual ~ByteSource() = default;
  // Reads up to `capacity` bytes; *count 0 means the end. Returns 0 or an error number.
  virtual int Read(char* buffer, std::size_t capacity, std::size_t* count) = 0;
  // Releases the source. Returns 0 or an error number.
  virtual int Close() { return 0; }
};

// Where a writer puts its bytes.
class ByteSink {
 public:
  virtual ~ByteSink() = default;
  // Stores all `size` bytes, or returns an error number.
  virtual int Write(const char* data, std::size_t size) = 0;
  virtual int Close() { return 0; }
};

// Reads a source line by line. All calls return 0 or an error number.
class TextReader {
 public:
  static constexpr std::size_t kBufferSize = 256 * 1024;

  TextReader() = default;
  explicit TextReader(std::unique_ptr<ByteSource> source) { Open(std::move(source)); }

  void Open(std::unique_ptr<ByteSource> source);
  bool IsOpen() const { return source_ != nullptr; }
  // Closes the source; reading afterwards fails with kErrorNotOpenForReading.
  int Close();

  // *at_end: no byte is left, or the next byte is Ctrl-Z.
  int AtEnd(bool* at_end);
  // Replaces *line by the bytes up to the next CR or Ctrl-Z, whole, however long, and
  // consumes the line end (CR, and an LF right after it). A Ctrl-Z is not consumed.
  int ReadLine(std::string* line);
  // The same line without a copy: *line views the reader's buffer when the whole line
  // is there, until the next call on the reader; else the line is gathered in *spill.
  int ReadLineView(std::string_view* line, std::string* spill);
  // One byte, or kEndOfInput. Keyboard use: a CR seen by ReadLine still swallows
  // the LF after it.
  static constexpr int kEndOfInput = -1;
  int ReadByte(int* byte);
  // A keyboard line: the bytes up to LF, CR or CR LF, the line end consumed.
  // *got_any is false when no byte at all was left.
  int ReadKeyboardLine(std::string* line, bool* got_any);

 private:
  // Makes at least one byte available unless the source is at its end.
  int Fill();
  // An LF that completes an earlier CR is skipped lazily, so that a line read from a
  // keyboard or pipe never waits for the byte after its CR.
  int SkipPendingLf();
  // Takes the buffered bytes up to the next line end, or all of them when none is
  // buffered; true when the line ended there.
  bool TakeLinePart(std::string_view* part);
  // Appends the rest of a line to *line, refilling the buffer as needed.
  int GatherLine(std::string* line);

  std::unique_ptr<ByteSource> source_;
  std::unique_ptr<char[]> buffer_;
  std::size_t pos_ = 0;
  std::size_t end_ = 0;
  bool source_done_ = false;
  bool pending_lf_ = false;
};

// Writes lines with CR LF through a buffer. All calls return 0 or an error number.
class TextWriter {
 public:
  // The buffer size the programs use; tests pass tiny ones, so that every line they
  // build crosses the buffer's end somewhere.
  static constexpr std::size_t kBufferSize = 512 * 1024;

  explicit TextWriter(std::size_t buffer_size = kBufferSize)
      : buffer_size_(buffer_size == 0 ? 1 : buffer_size) {}
  explicit TextWriter(std::unique_ptr<ByteSink> sink, std::size_t buffer_size = kBufferSize)
      : TextWriter(buffer_size) {
    Open(std::move(sink));
  }

  void Open(std::unique_ptr<ByteSink> sink);
  bool IsOpen() const { return sink_ != nullptr; }
  std::size_t BufferSize() const { return buffer_size_; }
  int WriteLine(std::string_view line);
  // Bytes without a line end: the line's text can come in parts.
  int Write(std::string_view bytes);
  int Flush();
  // Output can also be built right in the buffer of an open writer: Space() free bytes
  // start at Tail(), and Advance(n) takes n of them as written. A writer that is not
  // open has no space.
  char* Tail() { return buffer_.get() + used_; }
  std::size_t Space() const { return sink_ ? buffer_size_ - used_ : 0; }
  void Advance(std::size_t count) { used_ += count; }
  // Writes out what is buffered, then closes the sink; the first error wins.
  int Close();

 private:
  int Append(const char* data, std::size_t size);

  std::unique_ptr<ByteSink> sink_;
  std::unique_ptr<char[]> buffer_;
  std::size_t buffer_size_;
  std::size_t used_ = 0;
};

// In-memory source and sink, for tests and fuzzing.
class MemorySource : public ByteSource {
 public:
  explicit MemorySource(std::string data, std::size_t chunk = TextReader::kBufferSize)
      : data_(std::move(data)), chunk_(chunk) {}
  int Read(char* buffer, std::size_t capacity, std::size_t* count) override;

 private:
  std::string data_;
  std::size_t chunk_;
  std::size_t pos_ = 0;
};

class StringSink : public ByteSink {
 public:
  explicit StringSink(std::string* out) : out_(out) {}
  int Write(const char* data, std::size_t size) override {
    out_->append(data, size);
    return 0;
  }

 private:
  std::string* out_;
};

}  // namespace vorn

#endif  // VORN_TEXT_LINE_FILE_H_
