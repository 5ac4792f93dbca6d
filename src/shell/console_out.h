// The process's console as the conversion loops see it, and its warnings.
#ifndef VORN_SHELL_CONSOLE_OUT_H_
#define VORN_SHELL_CONSOLE_OUT_H_

#include <string>
#include <string_view>

#include "diag/diagnostics.h"
#include "shell/io_check.h"
#include "text/console_out.h"

namespace vorn {

// The console as the shell's dialogue uses it: the conversions' output, the colours and
// the keyboard, all through one seam, so that the dialogue runs on a script in tests.
// Colours and reads are under the I/O check.
class Console : public ConsoleOut {
 public:
  virtual void SetForeground(int pc_colour) = 0;
  virtual void SetBackground(int pc_colour) = 0;
  // One key without echo: a byte, or TextReader::kEndOfInput.
  virtual int ReadKey() = 0;
  // One line with echo and editing; false when the keyboard had no byte left.
  virtual bool ReadLine(std::string* line) = 0;
  // A warning about the run, on standard error.
  virtual void ErrorLine(std::string_view line);
};

// The process's console.
Console& SystemConsole();

// Writes each warning as a line on the process's standard error.
class StandardErrorWarnings : public WarningSink {
 public:
  void Take(const Warning& warning) override;
};

}  // namespace vorn

#endif  // VORN_SHELL_CONSOLE_OUT_H_
