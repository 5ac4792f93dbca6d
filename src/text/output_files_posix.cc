#include <fcntl.h>
#include <limits.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <termios.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cerrno>
#include <cstring>
#include <string>

#include "text/output_files.h"
#include "text/os_file_posix.h"

namespace vorn {
namespace {

// Temporary files in progress, for the signal handler: a slot holds a path or nullptr.
constexpr int kCleanupSlots = 1024;
std::atomic<const char*> g_temporary[kCleanupSlots];
std::atomic<bool> g_clear_line{false};
// The terminal's settings before the progress bar turned off the echo of control
// characters: a Ctrl-C echoed as "^C" after the bar's last column would stay on the
// screen below the line that the interrupt clears.
struct termios g_saved_terminal;
std::atomic<bool> g_terminal_changed{false};
// A temporary file is being made (named and created); after an interrupt none starts.
std::atomic<int> g_creating{0};
std::atomic<bool> g_dying{false};
mode_t g_new_file_mode = 0644;
// This thread holds the cleanup signals for good (HoldCleanupSignals): blocking them
// again around each output would be two system calls for nothing.
thread_local bool t_signals_held = false;
// A temporary file's name holds this much of its output's name at most, so that it
// stays within the system's 255 bytes when the output's own name is near them.
constexpr std::size_t kTemporaryBaseMax = 200;

const int kCleanupSignals[] = {SIGINT, SIGTERM, SIGHUP, SIGQUIT};

extern "C" void RemoveTemporariesAndDie(int signal_number) {
  RemoveUnfinishedOutputs();
  if (g_clear_line.load()) {
    static const char kClear[] = "\r\033[K";
    (void)!::write(STDERR_FILENO, kClear, sizeof kClear - 1);
  }
  if (g_terminal_changed.load()) ::tcsetattr(STDERR_FILENO, TCSANOW, &g_saved_terminal);
  ::signal(signal_number, SIG_DFL);
  ::raise(signal_number);
}

// Holds the cleanup signals off while a temporary file and its slot change together.
class SignalsHeld {
 public:
  SignalsHeld() {
    if (t_signals_held) return;
    sigset_t set;
    sigemptyset(&set);
    for (int s : kCleanupSignals) sigaddset(&set, s);
    changed_ = pthread_sigmask(SIG_BLOCK, &set, &old_) == 0;
  }
  ~SignalsHeld() {
    if (changed_) pthread_sigmask(SIG_SETMASK, &old_, nullptr);
  }

 private:
  sigset_t old_;
  bool changed_ = false;
};

std::string FolderOf(const std::string& path) {
  const std::size_t slash = path.rfind('/');
  if (slash == std::string::npos) return ".";
  if (slash == 0) return "/";
  return path.substr(0, slash);
}

// The target of the symbolic link `path`, as a path from here; false when it is none.
bool FollowLink(std::string* path) {
  struct stat info;
  if (::lstat(path->c_str(), &info) != 0 || !S_ISLNK(info.st_mode)) return false;
  std::string link(static_cast<std::size_t>(info.st_size > 0 ? info.st_size : PATH_MAX), '\0');
  const ssize_t size = ::readlink(path->c_str(), &link[0], link.size());
  if (size < 0) return false;
  link.resize(static_cast<std::size_t>(size));
  *path = !link.empty() && link[0] == '/' ? link : FolderOf(*path) + "/" + link;
  return true;
}

// Whether `name`, or a link on its way, is one of this process's descriptors in /proc
// (/dev/stdout, /dev/fd/N, /proc/self/fd/N all lead there). Such a name writes to what
// the descriptor holds open, which a rename of the file it was opened by would not
// replace.
bool NamesOwnDescriptor(const std::string& name) {
  const std::string own = "/proc/" + std::to_string(::getpid()) + "/";
  std::string path = name;
  for (int hops = 0; hops < 40; ++hops) {
    char folder[PATH_MAX];
    if (::realpath(FolderOf(path).c_str(), folder) != nullptr) {
      const std::string real = folder;
      if (real.compare(0, own.size(), own) == 0 && real.size() >= 3 &&
          real.compare(real.size() - 3, 3, "/fd") == 0) {
        return true;
      }
    }
    if (!FollowLink(&path)) return false;
  }
  return false;
}

// Whether the folder of `target` would refuse to have the existing file `info` renamed
// over: a sticky folder (/tmp), the file neither ours nor the folder's owner's.
bool ReplacingIsRefused(const std::string& target, const struct stat& info) {
  struct stat folder;
  if (::stat(FolderOf(target).c_str(), &folder) != 0) return false;
  const uid_t user = ::geteuid();
  return (folder.st_mode & S_ISVTX) != 0 && user != 0 && info.st_uid != user &&
         folder.st_uid != user;
}

}  // namespace

void RemoveUnfinishedOutputs() {
  // A file being made now is registered but maybe not yet created: wait for it, so that
  // it is removed too. Its maker holds the signals off meanwhile, so a handler that
  // calls this never waits for its own thread.
  g_dying.store(true);
  while (g_creating.load() != 0) {
  }
  for (auto& slot : g_temporary) {
    const char* path = slot.load();
    if (path != nullptr) ::unlink(path);
  }
}

void PrepareSafeOutputs() {
  const mode_t mask = ::umask(0);
  ::umask(mask);
  g_new_file_mode = 0666 & ~mask;
}

struct SafeOutput::Impl {
  std::unique_ptr<char[]> temporary;
  std::string target;
  int slot = -1;
  int fd = -1;
  bool new_file = false;
  // Made without a name (O_TMPFILE): `fd` stays open after the sink's Close, for the
  // link that names it at Commit.
  bool unnamed = false;
};

namespace {

#ifdef O_TMPFILE
// Where the system can name an open file: its entry under /proc/self/fd.
bool CanNameOpenFiles() {
  static const bool can = ::access("/proc/self/fd", X_OK) == 0;
  return can;
}

std::string OpenFileName(int fd) { return "/proc/self/fd/" + std::to_string(fd); }
#endif

}  // namespace

PathKind KindOfPath(const std::string& name, FileIdentity* identity, int* error,
                    std::uint64_t* size, bool* link) {
  if (link) *link = false;
  if (name.find('\0') != std::string::npos) {
    if (error) *error = ENOENT;
    return PathKind::kMissing;
  }
  // The name itself first: most are no link, and then what it denotes is told by the
  // same call (a name that is not there is no link either, and stat would fail alike).
  struct stat info;
  if (::lstat(name.c_str(), &info) != 0) {
    if (error) *error = errno;
    return PathKind::kMissing;
  }
  if (S_ISLNK(info.st_mode)) {
    if (link) *link = true;
    if (::stat(name.c_str(), &info) != 0) {
      if (error) *error = errno;
      return PathKind::kMissing;
    }
  }
  if (identity) {
    *identity = {static_cast<std::uint64_t>(info.st_dev),
                 static_cast<std::uint64_t>(info.st_ino)};
  }
  if (size) *size = static_cast<std::uint64_t>(info.st_size);
  if (S_ISDIR(info.st_mode)) return PathKind::kDirectory;
  if (S_ISREG(info.st_mode)) return PathKind::kFile;
  return PathKind::kOther;
}

bool StandardStreamIsFile(int stream, FileIdentity* identity) {
  struct stat info;
  if (::fstat(stream, &info) != 0 || !S_ISREG(info.st_mode)) return false;
  *identity = {static_cast<std::uint64_t>(info.st_dev), static_cast<std::uint64_t>(info.st_ino)};
  return true;
}

std::string FinalTarget(const std::string& name) {
  std::string path = name;
  // As many links as the system itself follows.
  for (int hops = 0; hops < 40 && FollowLink(&path); ++hops) {
  }
  return path;
}

void PrepareOutputFiles() {
  // A standard stream that was closed keeps its number taken, by /dev/null opened the
  // other way round: its reads or writes still fail, and no file of the run gets that
  // number, where messages or results meant for the stream would land.
  for (int fd = 0; fd <= 2; ++fd) {
    if (::fcntl(fd, F_GETFD) != -1 || errno != EBADF) continue;
    const int held = ::open("/dev/null", fd == 0 ? O_WRONLY : O_RDONLY);
    if (held >= 0 && held != fd) {
      ::dup2(held, fd);
      ::close(held);
    }
  }
  PrepareSafeOutputs();
  struct sigaction action;
  std::memset(&action, 0, sizeof action);
  action.sa_handler = RemoveTemporariesAndDie;
  sigemptyset(&action.sa_mask);
  for (int s : kCleanupSignals) {
    struct sigaction old;
    // A signal ignored by whoever started us stays ignored.
    if (::sigaction(s, nullptr, &old) == 0 && old.sa_handler == SIG_IGN) continue;
    ::sigaction(s, &action, nullptr);
  }
  // A closed pipe is a write error of that output, not the end of the run.
  ::signal(SIGPIPE, SIG_IGN);
}

SafeOutput::SafeOutput() = default;
SafeOutput::~SafeOutput() { Abandon(); }

int SafeOutput::Create(const std::string& target, std::unique_ptr<ByteSink>* sink,
                       FileIdentity* written, bool new_file) {
  Abandon();
  impl_.reset(new Impl);
  impl_->target = target;
  impl_->new_file = new_file;
  const std::size_t slash = target.rfind('/');
  const std::string base = slash == std::string::npos ? target : target.substr(slash + 1);
  const std::string folder = slash == std::string::npos ? std::string() : target.substr(0, slash + 1);
  // The name is made before the file, so that the slot holds the final name while an
  // interrupt may come: mkstemp would change it in place.
  static std::atomic<std::uint64_t> counter{0};
  static const std::uint64_t seed =
      (static_cast<std::uint64_t>(::getpid()) << 32) ^
      static_cast<std::uint64_t>(std::chrono::steady_clock::now().time_since_epoch().count());
#ifdef O_TMPFILE
  // A new file is best made with no name and linked to its place when complete: one
  // change to its folder instead of two (the create and the rename each lock the
  // folder, and parallel jobs writing into one folder wait for each other there), and
  // an interrupt or crash leaves nothing to remove. Where the file system cannot, the
  // named temporary file below does the same.
  if (new_file && !g_dying.load() && CanNameOpenFiles()) {
    const int fd = ::open(folder.empty() ? "." : folder.c_str(), O_TMPFILE | O_WRONLY | O_CLOEXEC,
                          0666);
    if (fd >= 0) {
      impl_->fd = fd;
      impl_->unnamed = true;
      struct stat info;
      if (written != nullptr && ::fstat(fd, &info) == 0) {
        *written = {static_cast<std::uint64_t>(info.st_dev),
                    static_cast<std::uint64_t>(info.st_ino)};
      }
      *sink = DescriptorSink(fd, false);
      return 0;
    }
  }
#endif
  SignalsHeld held;
  struct Creating {
    Creating() { g_creating.fetch_add(1); }
    ~Creating() { g_creating.fetch_sub(1); }
  } creating;
  if (g_dying.load()) {
    impl_.reset();
    return EINTR;
  }
  int slot = -1;
  for (int attempt = 0; attempt < 100; ++attempt) {
    std::uint64_t x = seed + 0x9E3779B97F4A7C15ull * (counter.fetch_add(1) + 1);
    x ^= x >> 31;
    x *= 0xBF58476D1CE4E5B9ull;
    x ^= x >> 27;
    static const char kLetters[] = "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789";
    std::string suffix;
    for (int i = 0; i < 6; ++i, x /= 62) suffix += kLetters[x % 62];
    const std::string name = folder + "." + base.substr(0, kTemporaryBaseMax) + "." + suffix;
    impl_->temporary.reset(new char[name.size() + 1]);
    std::memcpy(impl_->temporary.get(), name.c_str(), name.size() + 1);
    for (int i = 0; i < kCleanupSlots && slot < 0; ++i) {
      const char* expected = nullptr;
      if (g_temporary[i].compare_exchange_strong(expected, impl_->temporary.get())) slot = i;
    }
    if (slot < 0) {
      impl_.reset();
      return EMFILE;
    }
    // A new file's mode is the one the system gives any new file (0666 less the mask,
    // as for cp or a shell's >), so nothing is left to change. A file that replaces
    // another stays private until it takes the old one's mode.
    const int fd = ::open(impl_->temporary.get(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC,
                          new_file ? 0666 : 0600);
    if (fd >= 0) {
      impl_->slot = slot;
      impl_->fd = fd;
      struct stat info;
      if (written != nullptr && ::fstat(fd, &info) == 0) {
        *written = {static_cast<std::uint64_t>(info.st_dev),
                    static_cast<std::uint64_t>(info.st_ino)};
      }
      *sink = DescriptorSink(fd, true);
      return 0;
    }
    const int error = errno;
    g_temporary[slot].store(nullptr);
    slot = -1;
    if (error != EEXIST) {
      impl_.reset();
      return error;
    }
  }
  impl_.reset();
  return EEXIST;
}

int SafeOutput::Open(const std::string& name, std::unique_ptr<ByteSink>* sink,
                     OpenedOutput* opened) {
  Abandon();
  // After an interrupt, nothing is made at all.
  if (g_dying.load()) return EINTR;
  OpenedOutput made;
  const auto report = [&made, opened](int error) {
    if (error == 0 && opened != nullptr) *opened = made;
    return error;
  };
  const auto directly = [&]() {
    return report(CreateFileForWriting(name, sink, &made.written));
  };
  if (name.find('\0') != std::string::npos) return directly();
  struct stat info;
  const bool exists = ::stat(name.c_str(), &info) == 0;
  if (exists) {
    if (!S_ISREG(info.st_mode) || info.st_nlink > 1 || NamesOwnDescriptor(name)) {
      return directly();
    }
    // A file that may not be written is not replaced either; the error is the one its
    // plain creation meets.
    const int fd = ::open(name.c_str(), O_WRONLY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) return errno;
    ::close(fd);
    made.replaces = true;
    made.replaced = {static_cast<std::uint64_t>(info.st_dev),
                     static_cast<std::uint64_t>(info.st_ino)};
  }
  const std::string target = FinalTarget(name);
  if (exists && ReplacingIsRefused(target, info)) return directly();
  const int error = Create(target, sink, &made.written);
  if (error == 0) return report(0);
  // Where no new file can be made, a missing output fails as its plain creation does,
  // and an existing one is written in place. Any other reason (no space for one more
  // file) keeps the existing file as it is.
  if (!exists || error == EACCES || error == EPERM || error == EROFS) {
    made.replaces = false;
    return directly();
  }
  return error;
}

void HoldCleanupSignals() {
  sigset_t set;
  sigemptyset(&set);
  for (int s : kCleanupSignals) sigaddset(&set, s);
  t_signals_held = pthread_sigmask(SIG_BLOCK, &set, nullptr) == 0;
}

int SafeOutput::Commit() {
  if (!impl_) return kErrorNotOpen;
#ifdef O_TMPFILE
  if (impl_->unnamed) {
    // The link fails where a file appeared at the target since the caller found none:
    // that file is not ours to replace.
    int error = 0;
    if (::linkat(AT_FDCWD, OpenFileName(impl_->fd).c_str(), AT_FDCWD, impl_->target.c_str(),
                 AT_SYMLINK_FOLLOW) != 0) {
      error = errno;
    }
    const int fd = impl_->fd;
    impl_->fd = -1;
    if (::close(fd) != 0 && error == 0) {
      error = errno;
      ::unlink(impl_->target.c_str());
    }
    impl_.reset();
    return error;
  }
#endif
  const char* temporary = impl_->temporary.get();
  // The file it replaces keeps its mode, and its owner where we may give it.
  struct stat old;
  int error = 0;
  if (impl_->new_file) {
    // Made with its mode already. A file that appeared at the target since the caller
    // looked is replaced as if it had come just after the rename.
  } else if (::stat(impl_->target.c_str(), &old) == 0) {
    // The owner only the superuser may give; the group also its members.
    if ((old.st_uid != ::geteuid() || old.st_gid != ::getegid()) &&
        ::chown(temporary, old.st_uid, old.st_gid) != 0) {
      (void)!::chown(temporary, static_cast<uid_t>(-1), old.st_gid);
    }
    if (::chmod(temporary, old.st_mode & 07777) != 0) error = errno;
  } else if (::chmod(temporary, g_new_file_mode) != 0) {
    error = errno;
  }
  {
    SignalsHeld held;
    if (error == 0 && ::rename(temporary, impl_->target.c_str()) != 0) error = errno;
    if (error != 0) ::unlink(temporary);
    g_temporary[impl_->slot].store(nullptr);
  }
  impl_.reset();
  return error;
}

void SafeOutput::Abandon() {
  if (!impl_) return;
  if (impl_->unnamed) {
    // Without a name the file goes with its last descriptor.
    if (impl_->fd >= 0) ::close(impl_->fd);
    impl_.reset();
    return;
  }
  {
    SignalsHeld held;
    ::unlink(impl_->temporary.get());
    g_temporary[impl_->slot].store(nullptr);
  }
  impl_.reset();
}

bool StandardErrorIsTerminal() { return ::isatty(STDERR_FILENO) == 1; }

int StandardErrorColumns() {
  struct winsize size;
  if (::ioctl(STDERR_FILENO, TIOCGWINSZ, &size) == 0 && size.ws_col > 0) return size.ws_col;
  return 80;
}

void WriteStandardError(const std::string& text) {
  (void)WriteFully(STDERR_FILENO, text.data(), text.size());
}

std::unique_ptr<ByteSink> StandardOutputSink() {
  return DescriptorSink(STDOUT_FILENO, false);
}

void SetInterruptClearsLine(bool clears) {
  g_clear_line.store(clears);
  if (clears && !g_terminal_changed.load()) {
    struct termios settings;
    if (::tcgetattr(STDERR_FILENO, &settings) != 0 || (settings.c_lflag & ECHOCTL) == 0) return;
    g_saved_terminal = settings;
    settings.c_lflag &= ~static_cast<tcflag_t>(ECHOCTL);
    // The saved settings are complete before the handler may use them.
    g_terminal_changed.store(true);
    ::tcsetattr(STDERR_FILENO, TCSANOW, &settings);
  } else if (!clears && g_terminal_changed.load()) {
    ::tcsetattr(STDERR_FILENO, TCSANOW, &g_saved_terminal);
    g_terminal_changed.store(false);
  }
}

}  // namespace vorn
