// The process's console as the conversion loops see it, and its warnings.
#ifndef VORN_SHELL_CONSOLE_OUT_H_
#define VORN_SHELL_CONSOLE_OUT_H_

#include "diag/diagnostics.h"
#include "shell/io_check.h"
#include "text/console_out.h"

namespace vorn {

// The process's console.
ConsoleOut& SystemConsole();

// Writes each warning as a line on the process's standard error.
class StandardErrorWarnings : public WarningSink {
 public:
  void Take(const Warning& warning) override;
};

}  // namespace vorn

#endif  // VORN_SHELL_CONSOLE_OUT_H_
