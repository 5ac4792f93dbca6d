// The I/O check: every console write, keyboard read and file operation is checked
// right after it, and a failure ends the process with "Runtime error NNN at XXXX:XXXX."
#ifndef VORN_SHELL_IO_CHECK_H_
#define VORN_SHELL_IO_CHECK_H_

#include "text/io_site.h"

namespace vorn {

// Writes a line to standard error that names the failed call's file and the system's
// reason, then the runtime-error message; restores the console and exits with the
// number.
[[noreturn]] void FailIoCheck(int error_number, IoSite site);

inline void IoCheck(int error_number, IoSite site) {
  if (error_number != 0) FailIoCheck(error_number, site);
}

// The runtime-error message and exit for a failed conversion; nothing otherwise.
inline void IoCheck(const IoFailure& failure) {
  if (failure.failed()) FailIoCheck(failure.error, failure.site);
}

}  // namespace vorn

#endif  // VORN_SHELL_IO_CHECK_H_
