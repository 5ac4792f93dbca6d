// Text files as the display-file formats define them: a line ends at CR (with an LF
// right after it), Ctrl-Z ends the file, a bare LF is an ordinary byte, and every line
// written ends in CR LF. vorn's conversions read by a stricter rule of line ends, which
// keeps every byte (LineEndRule). Nothing here prints or exits: failures come back as
// error numbers for the caller's I/O check.
#ifndef VORN_TEXT_LINE_FILE_H_
#define VORN_TEXT_LINE_FILE_H_

#include <cassert>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <memory>
#include <string>
#include <string_view>

#include "text/fast_bytes.h"

namespace vorn {

// Error numbers of our own, beside the operating system's.
constexpr int kErrorShortWrite = 101;
constexpr int kErrorNotOpen = 103;
constexpr int kErrorNotOpenForReading = 104;
constexpr int kErrorNotOpenForWriting = 105;

constexpr char kCr = 13;
constexpr char kLf = 10;
constexpr char kCtrlZ = 26;

// Where the lines of a text end, and how a conversion ends the lines it writes.
enum class LineEndRule : unsigned char {
  // The classic programs: a CR ends a line (an LF right after it belongs to the line
  // end), and every line written ends in CR LF, the last one too.
  kCr,
  // vorn's conversions: only CR LF ends a line; a CR that no LF follows is a byte of its
  // line, as a bare LF is. A last line without a line end is written without one, so
  // that a full-screen picture does not scroll by a row.
  kCrLf,
  // vorn compile --lf newline, for sources made for hosts that add a CR: a bare LF ends
  // a line too (and is written as CR LF); otherwise as kCrLf.
  kCrLfOrLf,
};

// Whether a line that did not end at a line end (the last one, or one cut by Ctrl-Z)
// is still written with CR LF.
constexpr bool EndsEveryLine(LineEndRule rule) { return rule == LineEndRule::kCr; }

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
  // How ReadLine and ReadLineView find line ends; kCr until set. The keyboard calls
  // keep their own rule.
  void SetLineEndRule(LineEndRule rule) { rule_ = rule; }
  LineEndRule line_end_rule() const { return rule_; }
  // Closes the source; reading afterwards fails with kErrorNotOpenForReading.
  int Close();

  // *at_end: no byte is left, or the next byte is Ctrl-Z.
  int AtEnd(bool* at_end);
  // Replaces *line by the bytes up to the next line end or Ctrl-Z, whole, however long,
  // and consumes the line end (by kCr: CR, and an LF right after it; by kCrLf: CR LF). A
  // Ctrl-Z is not consumed.
  int ReadLine(std::string* line);
  // The same line without a copy: *line views the reader's buffer when the whole line
  // is there, until the next call on the reader; else the line is gathered in *spill.
  int ReadLineView(std::string_view* line, std::string* spill);
  // Every whole line buffered, for a caller that finds their line ends itself by the
  // reader's rule: *lines views the buffer from the next byte through the last line end
  // there (by kCr the last CR; an LF after it goes with the next call), until the next
  // call on the reader. Empty when no line end is buffered: ReadLineView then takes the
  // line whole. A Ctrl-Z among them ends the text: the caller hands the bytes from it on
  // back with GiveBack. LineEndFeeds() does not count the line ends among them.
  int ReadWholeLines(std::string_view* lines);
  // Puts back the last `count` bytes that ReadWholeLines gave, to be read again; the
  // line before them counts as one that ended at no line end.
  void GiveBack(std::size_t count);
  // Whether the line just read ended at a line end, rather than at a Ctrl-Z or the end.
  bool LineEnded() const { return line_ended_; }
  // The LFs of the line ends before the line just read, for lines as an editor counts
  // them (every LF ends one); the LFs inside lines are the caller's to count.
  std::uint64_t LineEndFeeds() const { return line_end_feeds_; }
  // One byte, or kEndOfInput. Keyboard use: a CR seen by ReadLine still swallows
  // the LF after it.
  static constexpr int kEndOfInput = -1;
  int ReadByte(int* byte);
  // The next piece of the bytes not yet delivered, unchanged (a Ctrl-Z among them);
  // *piece is empty at the end. It views the reader's buffer until the next call.
  int ReadRaw(std::string_view* piece);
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
  // buffered; true when the line ended there. By kCrLf, a CR that is the last byte
  // buffered is left there until the byte after it is read.
  bool TakeLinePart(std::string_view* part);
  // Reads more behind the bytes still buffered.
  int FillBehind();
  // Appends the rest of a line to *line, refilling the buffer as needed.
  int GatherLine(std::string* line);

  std::unique_ptr<ByteSource> source_;
  std::unique_ptr<char[]> buffer_;
  std::size_t pos_ = 0;
  std::size_t end_ = 0;
  bool source_done_ = false;
  bool pending_lf_ = false;
  bool bare_lf_ended_ = false;  // the line just read ended at a bare LF, not yet counted
  bool line_ended_ = false;
  std::uint64_t line_end_feeds_ = 0;
  LineEndRule rule_ = LineEndRule::kCr;
};

// The number of LFs in `text`.
std::size_t CountLineFeeds(std::string_view text);

// Lines of a file as an editor counts them, every LF ending one, over the lines that a
// reader delivers: the line at which each one starts.
class EditorLines {
 public:
  // From the reader's next line on, which is line `first`.
  void Start(const TextReader& reader, std::size_t first = 1) {
    base_ = first;
    feeds_at_start_ = reader.LineEndFeeds();
    text_feeds_ = 0;
  }
  // Right after a line is read: where it starts.
  std::size_t LineStart(const TextReader& reader) const {
    return base_ + text_feeds_ + static_cast<std::size_t>(reader.LineEndFeeds() - feeds_at_start_);
  }
  // After the line: its LFs count for the lines after it.
  void Passed(std::string_view line) { text_feeds_ += CountLineFeeds(line); }
  // The same for a line of `feeds` LFs, counted by the caller.
  void PassedFeeds(std::size_t feeds) { text_feeds_ += feeds; }

 private:
  std::size_t base_ = 1;
  std::uint64_t feeds_at_start_ = 0;
  std::size_t text_feeds_ = 0;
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
  // Room for a line that is built apart because it does not fit in the buffer: at
  // least `size` bytes, which start with the `keep` bytes at `from` (`from` may be in
  // that room itself). Stays the writer's, valid until the next call.
  char* SpareRoom(std::size_t size, const char* from, std::size_t keep, std::size_t* capacity);
  // Writes out what is buffered, then closes the sink; the first error wins.
  int Close();

 private:
  int Append(const char* data, std::size_t size);

  std::unique_ptr<ByteSink> sink_;
  std::unique_ptr<char[]> buffer_;
  std::size_t buffer_size_;
  std::size_t used_ = 0;
  std::unique_ptr<char[]> spare_;
  std::size_t spare_size_ = 0;
};

// A line built in place, right in the writer's free space, so that no line is put
// together apart and copied. When the line reaches past that space, kInParts writes
// what it has so far out and goes on, and kWhole moves
// the line into the writer's spare room and keeps it whole there until the line ends
// (the compiler rewrites a line before it ends it). Either way the writer gets the
// bytes that WriteLine would have given it.
//
// Put and PutPadded write without a test, within the room a Reserve made; whenever
// NDEBUG is not set, every write is checked against the room there is.
//
// The builder is a small value that owns nothing (the writer keeps the buffer for long
// lines): a loop can work on a copy of it and hand it back. A failed write is kept and
// reported by error() and Finish; the builder goes on taking bytes meanwhile.
class LineBuilder {
 public:
  enum class Mode { kInParts, kWhole };
  // PutPadded copies this many bytes, of which the caller counts only some.
  static constexpr std::size_t kBlockSize = 16;

  LineBuilder(TextWriter& writer, Mode mode) : writer_(&writer), mode_(mode) { Start(); }

  // Drops what is not handed to the writer yet, and starts a line in the writer's
  // free space as it is now (the writer may have been written to meanwhile).
  void Start() {
    in_writer_ = writer_->Space() != 0;
    base_ = line_ = next_ = limit_ = nullptr;
    if (in_writer_) {
      base_ = line_ = next_ = writer_->Tail();
      limit_ = next_ + writer_->Space();
    }
  }

  // kWhole: the length of the line so far.
  std::size_t size() const {
    assert(mode_ == Mode::kWhole);
    return static_cast<std::size_t>(next_ - line_);
  }
  // kWhole: the line so far, which may be rewritten in place and cut with Shrink.
  char* data() const {
    assert(mode_ == Mode::kWhole);
    return line_;
  }
  void Shrink(std::size_t size) {
    assert(mode_ == Mode::kWhole && size <= this->size());
    next_ = line_ + size;
  }

  // Bytes of any length.
  void Append(const char* data, std::size_t size) {
    // An empty text may view no bytes at all.
    if (size == 0) return;
    if (room() < size) {
      if (mode_ == Mode::kInParts) {
        *this = AppendedInParts(*this, data, size);
        return;
      }
      *this = Grown(*this, size);
    }
    std::memcpy(next_, data, size);
    next_ += size;
  }
  // The same for `size` bytes of which `readable` may be read: a short run is moved as
  // one fixed-size block when there is room for it, which beats a call to memcpy.
  void AppendPadded(const char* data, std::size_t size, std::size_t readable) {
    const std::size_t room = this->room();
    if (size <= 8 && readable >= 8 && room >= 8) {
      std::memcpy(next_, data, 8);
    } else if (size <= 16 && readable >= 16 && room >= 16) {
      std::memcpy(next_, data, 16);
    } else if (size <= 32 && readable >= 32 && room >= 32) {
      std::memcpy(next_, data, 32);
    } else {
      Append(data, size);
      return;
    }
    next_ += size;
  }

  // The bytes that can be put without a Reserve.
  std::size_t Room() const { return room(); }
  // Where the next byte goes, for a loop that writes within Room() through a pointer of
  // its own and hands back where it got to with MovedTo: a local pointer can stay in a
  // register, where this builder's, once the builder is handed to a call, is read and
  // stored around every copy.
  char* Next() const { return next_; }
  void MovedTo(char* next) {
    assert(next >= next_ && next <= limit_);
    next_ = next;
  }
  // Makes room for `size` bytes, to be written with the two calls after it.
  void Reserve(std::size_t size) {
    if (room() < size) *this = WithRoom(*this, size);
  }
  void Put(const char* data, std::size_t size) {
    assert(size <= room());
    std::memcpy(next_, data, size);
    next_ += size;
  }
  // Copies kBlockSize bytes from `data` (all readable) and keeps `size` of them.
  void PutPadded(const char* data, std::size_t size) {
    assert(size <= kBlockSize && kBlockSize <= room());
    std::memcpy(next_, data, kBlockSize);
    next_ += size;
  }

  // Ends the line with CR LF and hands it to the writer; the next line starts.
  void EndLine() {
    if (room() < 2) {
      *this = Ended(*this);
      return;
    }
    next_[0] = kCr;
    next_[1] = kLf;
    next_ += 2;
    HandOver();
  }

  // The first failed write so far, or 0.
  int error() const { return error_; }
  // Hands the writer what it does not have yet. Returns the first error of all.
  int Finish() {
    HandOver();
    return error_;
  }

 private:
  std::size_t room() const { return static_cast<std::size_t>(limit_ - next_); }
  void Keep(int error) {
    if (error_ == 0) error_ = error;
  }
  // The bytes from base_ on go to the writer; the line goes on after them.
  void HandOver() {
    const std::size_t count = static_cast<std::size_t>(next_ - base_);
    if (in_writer_) {
      writer_->Advance(count);
    } else if (count != 0) {
      Keep(writer_->Write(std::string_view(base_, count)));
    }
    base_ = line_ = next_;
  }
  void TakeSpace(char* start, std::size_t size, bool in_writer) {
    in_writer_ = in_writer;
    base_ = line_ = next_ = start;
    limit_ = start + size;
  }

  // The rare steps, out of the callers' loops. They take and give the builder by value,
  // so that a loop's copy of it is never seen from outside and can stay in registers.
  VORN_NOINLINE static LineBuilder WithRoom(LineBuilder out, std::size_t size);
  VORN_NOINLINE static LineBuilder AppendedInParts(LineBuilder out, const char* data,
                                                        std::size_t size);
  VORN_NOINLINE static LineBuilder Grown(LineBuilder out, std::size_t size);
  VORN_NOINLINE static LineBuilder Ended(LineBuilder out);

  TextWriter* writer_;
  Mode mode_;
  bool in_writer_ = false;
  char* base_ = nullptr;   // the first byte the writer does not have yet
  char* line_ = nullptr;   // where the line's bytes that are still here start
  char* next_ = nullptr;
  char* limit_ = nullptr;
  int error_ = 0;
};

// Copies what `reader` has not delivered to `writer` unchanged: a Ctrl-Z that ended the
// text and every byte after it. Returns 0 or an error number; *failed_read then tells
// whether the read or the write failed.
int CopyRest(TextReader& reader, TextWriter& writer, bool* failed_read);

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
