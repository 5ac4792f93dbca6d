// Source text as UTF-8 for today's editors: CP437 bytes to Unicode and back. Plain
// control bytes other than TAB and LF show as their control pictures (ESC as U+241B), a
// CR LF line end stays CR LF, and every byte string comes back from its UTF-8 form
// unchanged.
#ifndef VORN_CLI_CP437_UTF8_H_
#define VORN_CLI_CP437_UTF8_H_

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>

#include "text/line_file.h"

namespace vorn {

// The byte that a character stands for in CP437: ASCII itself (controls included), a
// PC glyph (U+263A is 1), or a control picture (U+2400 to U+241F, U+2421 for 127). -1
// when it has none.
int Cp437ByteOf(char32_t character);

// Appends the UTF-8 form of one byte as the encoder writes it (no line-end pairing).
void AppendUtf8Of(unsigned char byte, std::string* out);

// Writes CP437 bytes to `sink` as UTF-8.
class Utf8EncodingSink : public ByteSink {
 public:
  explicit Utf8EncodingSink(std::unique_ptr<ByteSink> sink) : sink_(std::move(sink)) {}
  int Write(const char* data, std::size_t size) override;
  int Close() override;

 private:
  int Flush();

  std::unique_ptr<ByteSink> sink_;
  std::string encoded_;
  // A CR at the end of a write: a line end when the next byte is LF.
  bool pending_cr_ = false;
};

// Reads UTF-8 from `source` and hands out the CP437 bytes. A character without a CP437
// form or a byte that is no UTF-8 fails the read with kErrorNoCp437Form; the line and
// the text of the problem are kept for the message. A byte-order mark at the very start
// is skipped.
constexpr int kErrorNoCp437Form = 240;

class Utf8DecodingSource : public ByteSource {
 public:
  explicit Utf8DecodingSource(std::unique_ptr<ByteSource> source)
      : source_(std::move(source)) {}
  int Read(char* buffer, std::size_t capacity, std::size_t* count) override;
  int Close() override { return source_->Close(); }

  // After a kErrorNoCp437Form: the line (from 1, every LF ending one, as an editor
  // counts them) and what was wrong.
  std::uint64_t error_line() const { return error_line_; }
  const std::string& error_text() const { return error_text_; }

 private:
  int Fail(const std::string& text);

  std::unique_ptr<ByteSource> source_;
  std::unique_ptr<char[]> raw_;
  std::size_t raw_pos_ = 0;
  std::size_t raw_end_ = 0;
  bool source_done_ = false;
  bool at_start_ = true;
  std::uint64_t line_ = 1;
  std::uint64_t error_line_ = 0;
  std::string error_text_;
  int failed_ = 0;
};

}  // namespace vorn

#endif  // VORN_CLI_CP437_UTF8_H_
