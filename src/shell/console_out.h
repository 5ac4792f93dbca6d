// Where the conversion loops write their progress: the real console, or a capture.
// Each call returns 0 or the error number of a failed write, which the conversion hands
// back with the site of its call.
#ifndef VORN_SHELL_CONSOLE_OUT_H_
#define VORN_SHELL_CONSOLE_OUT_H_

#include <string>
#include <string_view>

#include "diag/diagnostics.h"
#include "shell/io_check.h"

namespace vorn {

class ConsoleOut {
 public:
  virtual ~ConsoleOut() = default;
  virtual int Write(std::string_view text) = 0;
  // The platform's line end.
  virtual int LineEnd() = 0;
};

// The process's console.
ConsoleOut& SystemConsole();

// Writes each warning as a line on the process's standard error.
class StandardErrorWarnings : public WarningSink {
 public:
  void Take(const Warning& warning) override;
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

#endif  // VORN_SHELL_CONSOLE_OUT_H_
