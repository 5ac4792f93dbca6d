// Where the conversion loops write their progress: the real console, or a capture.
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
  virtual void Write(std::string_view text, IoSite site) = 0;
  virtual void LineEnd(IoSite site) = 0;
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
  void Write(std::string_view text, IoSite) override { text_ += text; }
  void LineEnd(IoSite) override { text_ += '\n'; }
  const std::string& text() const { return text_; }

 private:
  std::string text_;
};

}  // namespace vorn

#endif  // VORN_SHELL_CONSOLE_OUT_H_
