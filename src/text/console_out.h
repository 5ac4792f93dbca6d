// Where the conversion loops write their progress: the real console, or a capture.
// Each call returns 0 or the error number of a failed write, which the conversion hands
// back with the site of its call.
#ifndef VORN_TEXT_CONSOLE_OUT_H_
#define VORN_TEXT_CONSOLE_OUT_H_

#include <cstddef>
#include <memory>
#include <string>
#include <string_view>

#include "text/line_file.h"

namespace vorn {

// Both conversions write a progress dot after every this many lines of their input.
constexpr std::size_t kProgressPeriod = 5;

class ConsoleOut {
 public:
  virtual ~ConsoleOut() = default;
  virtual int Write(std::string_view text) = 0;
  // The platform's line end.
  virtual int LineEnd() = 0;
  // A source whose every read first writes what the console holds back: a read may wait
  // (a pipe, the keyboard), and the progress made so far should not wait with it.
  virtual std::unique_ptr<ByteSource> FlushingBeforeReads(std::unique_ptr<ByteSource> source) {
    return source;
  }
};

// Keeps what is written, with "\n" for a line end.
class CapturedConsole : public ConsoleOut {
 public:
  int Write(std::string_view text) override {
    text_ += text;
    return 0;
  }
  int LineEnd() override {
    text_ += '\n';
    return 0;
  }
  const std::string& text() const { return text_; }

 private:
  std::string text_;
};

}  // namespace vorn

#endif  // VORN_TEXT_CONSOLE_OUT_H_
