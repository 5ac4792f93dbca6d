#include "shell/io_check.h"

#include <cstdio>
#include <cstdlib>
#include <string>

#include "shell/console.h"
#include "text/os_file.h"

namespace vorn {
namespace {

struct IoNames {
  std::string program;
  std::string files[5];
};

IoNames& Names() {
  thread_local IoNames names;
  return names;
}

}  // namespace

void NameIoProgram(std::string_view program) { Names().program.assign(program); }

void NameIoFile(IoFile file, std::string_view name) {
  Names().files[static_cast<int>(file)].assign(name);
}

void FailIoCheck(int error_number, IoSite site) {
  const IoNames& names = Names();
  if (!names.program.empty()) {
    WriteErrorLine(IoFailureLine(names.program, site.verb,
                                 names.files[static_cast<int>(site.file)],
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
