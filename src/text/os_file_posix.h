// POSIX file descriptors, shared by the file layer and the console.
#ifndef VORN_TEXT_OS_FILE_POSIX_H_
#define VORN_TEXT_OS_FILE_POSIX_H_

#include <cstddef>

namespace vorn {

// Writes all bytes, going on after partial writes and interruptions. Returns 0, the
// system's error number, or kErrorShortWrite when nothing more could be stored.
int WriteFully(int fd, const char* data, std::size_t size);

}  // namespace vorn

#endif  // VORN_TEXT_OS_FILE_POSIX_H_
