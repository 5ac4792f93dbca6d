// POSIX file descriptors, shared by the file layer and the console.
#ifndef VORN_TEXT_OS_FILE_POSIX_H_
#define VORN_TEXT_OS_FILE_POSIX_H_

#include <cstddef>
#include <memory>

#include "text/os_file.h"

namespace vorn {

// A sink that writes to `fd`; an owned descriptor is closed by Close() (its error is the
// result) or by the destructor, one that is not owned (standard output, a name of the
// process's own descriptors) is left open.
std::unique_ptr<ByteSink> DescriptorSink(int fd, bool owned);

// Writes all bytes, going on after partial writes and interruptions. Returns 0, the
// system's error number, or kErrorShortWrite when nothing more could be stored.
int WriteFully(int fd, const char* data, std::size_t size);

// For a stop signal's handler (Ctrl-Z): stops the process with the default action and,
// once it continues, blocks the signal again and installs `handler` anew. The signal is
// blocked while its handler runs, so it is let through here: raised and left to the
// handler's return, it would come straight back to the re-installed handler for ever.
// Async-signal-safe.
void StopUntilContinued(int signal_number, void (*handler)(int));

}  // namespace vorn

#endif  // VORN_TEXT_OS_FILE_POSIX_H_
