/*
 * Reads and writes files through POSIX descriptors, and finds the disk entry that a DOS-style name
 * stands for. The open and create calls wrap a descriptor in a source or sink that owns it, while
 * standard input is wrapped unowned, so closing that wrapper leaves the descriptor open. Failures
 * come back as errno values or the text layer's own numbers, and SystemErrorText puts either kind
 * into words. Name lookup walks the folders one part at a time, and the path built so far decides
 * where the next part is sought.
 */
#include <dirent.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <string_view>
#include <vector>

#include "text/os_file.h"
#include "text/os_file_posix.h"

namespace vorn {
namespace {

// The system calls take C strings, so a name with a NUL inside would be cut there and reach a
// different file.
bool HoldsNul(const std::string& name) {
  return name.find('\0') != std::string::npos;
}

FileIdentity IdentityOf(const struct stat& info) {
  return {static_cast<std::uint64_t>(info.st_dev),
          static_cast<std::uint64_t>(info.st_ino)};
}

class FdSource : public ByteSource {
 public:
  FdSource(int fd, bool owned) : fd_(fd), owned_(owned) {}
  ~FdSource() override {
    if (owned_ && fd_ >= 0) ::close(fd_);
  }
  // A count of 0 with result 0 is how read reports the end of input. A read interrupted by a
  // signal before it got any data is repeated, not reported.
  int Read(char* buffer, std::size_t capacity, std::size_t* count) override {
    for (;;) {
      const ssize_t got = ::read(fd_, buffer, capacity);
      if (got >= 0) {
        *count = static_cast<std::size_t>(got);
        return 0;
      }
      if (errno != EINTR) return errno;
    }
  }
  int Close() override {
    if (!owned_ || fd_ < 0) return 0;
    const int fd = fd_;
    // Cleared before the close, so that neither a second Close nor the destructor closes a number
    // the system may have given to another file by then.
    fd_ = -1;
    return ::close(fd) == 0 ? 0 : errno;
  }

 private:
  int fd_;
  bool owned_;
};

class FdSink : public ByteSink {
 public:
  FdSink(int fd, bool owned) : fd_(fd), owned_(owned) {}
  // An error from this close is lost; only Close reports it.
  ~FdSink() override {
    if (owned_ && fd_ >= 0) ::close(fd_);
  }
  int Write(const char* data, std::size_t size) override { return WriteFully(fd_, data, size); }
  int Close() override {
    if (!owned_ || fd_ < 0) return 0;
    const int fd = fd_;
    fd_ = -1;
    return ::close(fd) == 0 ? 0 : errno;
  }

 private:
  int fd_;
  bool owned_;
};

bool IsSeparator(char c) { return c == '\\' || c == '/'; }

// Works on unsigned values, so bytes from 0x80 up stay outside the range and come back unchanged;
// 'a' (97) becomes 'A' (65).
unsigned char Folded(char c) {
  const unsigned char byte = static_cast<unsigned char>(c);
  return byte >= 'a' && byte <= 'z' ? static_cast<unsigned char>(byte - 'a' + 'A') : byte;
}

// Only the letters a to z have a case: other bytes, UTF-8 ones included, must be equal.
bool EqualIgnoringCase(std::string_view first, std::string_view second) {
  if (first.size() != second.size()) return false;
  for (std::size_t i = 0; i < first.size(); ++i) {
    if (Folded(first[i]) != Folded(second[i])) return false;
  }
  return true;
}

// The entry of `folder` that stands for `part`, in *entry.
DosNameLookup::Result FindEntry(const std::string& folder, const std::string& part,
                                std::string* entry) {
  // The exact name is tried first and wins even when other entries differ from it only in case.
  // lstat does not follow links, so a link whose target is gone still counts as an entry.
  const std::string exact = folder == "." ? part : folder + "/" + part;
  struct stat info;
  if (::lstat(exact.c_str(), &info) == 0) {
    *entry = part;
    return DosNameLookup::Result::kFound;
  }
  DIR* const dir = ::opendir(folder.c_str());
  if (dir == nullptr) return DosNameLookup::Result::kNoEntry;
  std::size_t matches = 0;
  while (const struct dirent* const listed = ::readdir(dir)) {
    // Only the first match is stored, but counting goes on, because a second match makes the name
    // ambiguous.
    if (EqualIgnoringCase(listed->d_name, part) && ++matches == 1) *entry = listed->d_name;
  }
  ::closedir(dir);
  if (matches == 0) return DosNameLookup::Result::kNoEntry;
  return matches == 1 ? DosNameLookup::Result::kFound
                      : DosNameLookup::Result::kSeveralEntries;
}

}  // namespace

std::unique_ptr<ByteSink> DescriptorSink(int fd, bool owned) {
  return std::unique_ptr<ByteSink>(new FdSink(fd, owned));
}

namespace {

// strerror_r comes in two forms: the XSI one returns 0 and fills the buffer, the GNU
// one returns the text.
[[maybe_unused]] const char* ErrorTextOf(int result, const char* buffer) {
  return result == 0 ? buffer : nullptr;
}
// Overload resolution on the return type of strerror_r picks the fitting form, which leaves the
// other one unused on any given system. The GNU text need not lie in the buffer, so the returned
// pointer is what counts.
[[maybe_unused]] const char* ErrorTextOf(const char* result, const char*) { return result; }

}  // namespace

std::string SystemErrorText(int error_number) {
  if (const char* own = OwnErrorText(error_number)) return own;
  char buffer[256] = {};
  const char* text = ErrorTextOf(::strerror_r(error_number, buffer, sizeof buffer), buffer);
  if (text == nullptr || *text == '\0') return "error " + std::to_string(error_number);
  return text;
}

// write may take fewer bytes than asked: if 10 are given and 4 taken, the loop goes on with the
// remaining 6. A result of 0 for a nonempty request ends in an error, since repeating it could
// loop forever.
int WriteFully(int fd, const char* data, std::size_t size) {
  while (size > 0) {
    const ssize_t put = ::write(fd, data, size);
    if (put < 0) {
      if (errno == EINTR) continue;
      return errno;
    }
    if (put == 0) return kErrorShortWrite;
    data += put;
    size -= static_cast<std::size_t>(put);
  }
  return 0;
}

int OpenFileForReading(const std::string& name, std::unique_ptr<ByteSource>* source,
                       FileIdentity* identity) {
  if (HoldsNul(name)) return ENOENT;
  const int fd = ::open(name.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return errno;
  struct stat info;
  if (::fstat(fd, &info) != 0) {
    // Saved first, because close may change errno.
    const int error = errno;
    ::close(fd);
    return error;
  }
  if (S_ISDIR(info.st_mode)) {
    ::close(fd);
    return EISDIR;
  }
  if (identity) *identity = IdentityOf(info);
  source->reset(new FdSource(fd, true));
  return 0;
}

int CreateFileForWriting(const std::string& name, std::unique_ptr<ByteSink>* sink,
                         FileIdentity* identity) {
  if (HoldsNul(name)) return ENOENT;
  // An existing file is emptied by the open itself, so a check such as SameFile against an input
  // has to come before this call.
  const int fd = ::open(name.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666);
  if (fd < 0) return errno;
  if (identity) {
    struct stat info;
    // If fstat fails, the call still succeeds and *identity keeps its former value.
    if (::fstat(fd, &info) == 0) *identity = IdentityOf(info);
  }
  *sink = DescriptorSink(fd, true);
  return 0;
}

bool FileExists(const std::string& name) {
  if (HoldsNul(name)) return false;
  // Non-blocking, so that testing a FIFO without a writer cannot hang.
  const int fd = ::open(name.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
  if (fd < 0) return false;
  struct stat info;
  const bool is_file = ::fstat(fd, &info) == 0 && !S_ISDIR(info.st_mode);
  ::close(fd);
  return is_file;
}

bool SameFile(const std::string& first, const std::string& second) {
  if (HoldsNul(first) || HoldsNul(second)) return false;
  struct stat first_info, second_info;
  if (::stat(first.c_str(), &first_info) != 0) return false;
  if (::stat(second.c_str(), &second_info) != 0) return false;
  return IdentityOf(first_info) == IdentityOf(second_info);
}

DosNameLookup LookUpDosName(const std::string& name) {
  DosNameLookup lookup;
  if (HoldsNul(name)) {
    lookup.name = name;
    return lookup;
  }
  std::vector<std::string> parts;
  // The bound includes name.size(), so an empty name takes one pass and yields an empty part,
  // which is dropped. After the last part, begin is size + 1 and the loop ends.
  for (std::size_t begin = 0; begin <= name.size();) {
    std::size_t end = begin;
    while (end < name.size() && !IsSeparator(name[end])) ++end;
    std::string part = name.substr(begin, end - begin);
    if (!part.empty() && part != ".") parts.push_back(std::move(part));
    begin = end + 1;
  }
  std::string path = !name.empty() && IsSeparator(name[0]) ? "/" : "";
  const auto append = [&path](const std::string& part) {
    if (!path.empty() && path.back() != '/') path += '/';
    path += part;
  };
  std::size_t i = 0;
  // Stands when there is no part to look up: "" gives "." and "\" gives "/", both as found.
  lookup.result = DosNameLookup::Result::kFound;
  for (; i < parts.size(); ++i) {
    std::string entry = parts[i];
    if (entry != "..") {
      // For PARTS\HEADER.SRC with a folder "parts" on disk, the first pass searches "." and
      // appends "parts", and the second searches "parts". If nothing matches there, the name
      // becomes "parts/HEADER.SRC" with kNoEntry.
      lookup.result = FindEntry(path.empty() ? "." : path, parts[i], &entry);
      if (lookup.result != DosNameLookup::Result::kFound) break;
    }
    append(entry);
  }
  for (; i < parts.size(); ++i) append(parts[i]);
  lookup.name = path.empty() ? "." : path;
  return lookup;
}

std::unique_ptr<ByteSource> StandardInputSource() {
  return std::unique_ptr<ByteSource>(new FdSource(STDIN_FILENO, false));
}

std::string ProgramFolder() {
  // Linux names the running program here; other systems leave the folder unknown.
  char path[4096];
  const ssize_t size = ::readlink("/proc/self/exe", path, sizeof path);
  // readlink adds no NUL and cuts a long path silently, so a completely filled buffer is treated
  // as unknown.
  if (size <= 0 || static_cast<std::size_t>(size) >= sizeof path) return "";
  std::string folder(path, static_cast<std::size_t>(size));
  const std::size_t slash = folder.rfind('/');
  return slash == std::string::npos ? "" : folder.substr(0, slash + 1);
}

// Inside a handler its own signal is normally blocked, so raise only leaves it pending and the
// unblocking delivers it with the default action. The handler is put back last, ready for the next
// such signal.
void StopUntilContinued(int signal_number, void (*handler)(int)) {
  ::signal(signal_number, SIG_DFL);
  sigset_t stop_signal;
  sigemptyset(&stop_signal);
  sigaddset(&stop_signal, signal_number);
  ::raise(signal_number);
  ::sigprocmask(SIG_UNBLOCK, &stop_signal, nullptr);
  // Execution resumes here after SIGCONT.
  ::sigprocmask(SIG_BLOCK, &stop_signal, nullptr);
  struct sigaction action;
  std::memset(&action, 0, sizeof action);
  action.sa_handler = handler;
  sigemptyset(&action.sa_mask);
  ::sigaction(signal_number, &action, nullptr);
}

}  // namespace vorn
