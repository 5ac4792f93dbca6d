/*
 * Keeps the program's name and one name per IoFile in a thread-local record, so a thread reads
 * back only the names it has set itself.
 */
#include "text/io_site.h"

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

// The enumerator's value is the index, so it must stay below 5.
void NameIoFile(IoFile file, std::string_view name) {
  Names().files[static_cast<int>(file)].assign(name);
}

const std::string& IoProgramName() { return Names().program; }

const std::string& IoFileName(IoFile file) { return Names().files[static_cast<int>(file)]; }

}  // namespace vorn
