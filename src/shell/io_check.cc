#include "shell/io_check.h"

#include <cstdio>
#include <cstdlib>
#include <string>

#include "diag/diagnostics.h"
#include "shell/console.h"
#include "text/os_file.h"
#include "text/output_files.h"

namespace vorn {

void FailIoCheck(int error_number, IoSite site) {
  // An output not in place yet is not left behind; the file it was to replace stays.
  RemoveUnfinishedOutputs();
  if (!IoProgramName().empty()) {
    WriteErrorLine(IoFailureLine(IoProgramName(), site.verb, IoFileName(site.file),
                                 SystemErrorText(error_number)));
  }
  char message[64];
  std::snprintf(message, sizeof message, "Runtime error %03d at %04X:%04X.\r\n",
                error_number, static_cast<unsigned>(site.segment),
                static_cast<unsigned>(site.offset));
  ConsoleWriteUnchecked(message);
  RestoreConsole();
  std::exit(error_number);
}

}  // namespace vorn
