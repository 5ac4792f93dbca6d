// Windows: the same outputs through the system's handles. A temporary file beside the
// output is moved over it when complete; Ctrl-C and closing the console window remove
// the temporary files that are not finished.
#include <io.h>
#include <windows.h>

#include <atomic>
#include <cstdio>
#include <string>

#include "text/output_files.h"

namespace vorn {
namespace {

// Writes each output to a temporary file in the target's folder, or straight into the target where
// a rename would not do. Open probes the existing file and picks the way; Create lists the
// temporary's path in a shared slot table, makes the file and hands back a sink. Once the data is
// written, Commit moves the temporary over the target, while Abandon, also run by the destructor,
// deletes it. The console handler walks the same table from its own thread, so the atomics here
// order creation against cleanup.
constexpr int kCleanupSlots = 1024;
std::atomic<const char*> g_temporary[kCleanupSlots];
std::atomic<unsigned> g_counter{0};

// Set by RemoveUnfinishedOutputs and not cleared again: from then on Open and Create return
// ERROR_OPERATION_ABORTED.
std::atomic<bool> g_dying{false};
// A temporary file is being named and created; the control handler, which runs on a
// thread of its own, waits for it.
std::atomic<int> g_creating{0};

BOOL WINAPI RemoveTemporaries(DWORD) {
  RemoveUnfinishedOutputs();
  // The default handler ends the process.
  return FALSE;
}

// Only an owned handle is closed here; the standard streams are wrapped with owned false and stay
// open for the rest of the process.
class HandleSink : public ByteSink {
 public:
  HandleSink(HANDLE handle, bool owned) : handle_(handle), owned_(owned) {}
  ~HandleSink() override {
    if (owned_ && handle_ != INVALID_HANDLE_VALUE) CloseHandle(handle_);
  }
  int Write(const char* data, std::size_t size) override {
    while (size > 0) {
      // WriteFile takes a 32-bit count, so large buffers go in pieces of at most 1 GiB: 2.5 GiB
      // takes at least three calls. Without the limit, a size of exactly 4 GiB would be cast to 0.
      const DWORD chunk = static_cast<DWORD>(size < (1u << 30) ? size : (1u << 30));
      DWORD put = 0;
      if (!WriteFile(handle_, data, chunk, &put, nullptr)) return static_cast<int>(GetLastError());
      // A call that succeeds but takes no bytes would otherwise repeat this loop forever.
      if (put == 0) return kErrorShortWrite;
      data += put;
      size -= put;
    }
    return 0;
  }
  int Close() override {
    if (!owned_ || handle_ == INVALID_HANDLE_VALUE) return 0;
    const HANDLE handle = handle_;
    // Forgotten before closing, even if CloseHandle fails, so that neither a second Close nor the
    // destructor closes the handle twice.
    handle_ = INVALID_HANDLE_VALUE;
    return CloseHandle(handle) ? 0 : static_cast<int>(GetLastError());
  }

 private:
  HANDLE handle_;
  bool owned_;
};

}  // namespace

void RemoveUnfinishedOutputs() {
  g_dying.store(true);
  // The flag is set before this wait, and Create counts itself in before reading the flag. So a
  // Create either sees the flag and stops, or is waited for here until its file is listed and
  // made.
  while (g_creating.load() != 0) {
  }
  // A temporary file is open for deletion too, so that it goes when its handle closes
  // as the process ends.
  for (auto& slot : g_temporary) {
    const char* path = slot.load();
    if (path != nullptr) DeleteFileA(path);
  }
}

void PrepareSafeOutputs() {}

// Exists only while a temporary awaits Commit or Abandon. Its slot holds a raw pointer to the
// temporary array, so the slot must be cleared before the Impl is freed.
struct SafeOutput::Impl {
  std::unique_ptr<char[]> temporary;
  std::string target;
  int slot = -1;
};

PathKind KindOfPath(const std::string& name, FileIdentity* identity, int* error,
                    std::uint64_t* size, bool* link) {
  if (link) *link = false;
  const DWORD attributes = GetFileAttributesA(name.c_str());
  // The system call stops at the first NUL, so "out\0x" would be looked up as "out"; such a name
  // is reported as missing instead.
  if (name.find('\0') != std::string::npos || attributes == INVALID_FILE_ATTRIBUTES) {
    if (error) *error = name.find('\0') != std::string::npos ? ERROR_FILE_NOT_FOUND
                                                             : static_cast<int>(GetLastError());
    return PathKind::kMissing;
  }
  if (attributes & FILE_ATTRIBUTE_DIRECTORY) return PathKind::kDirectory;
  // Zero access asks for information only, and full sharing avoids disturbing other users of the
  // file. If even this fails, the path still counts as a file, with identity and size left unset.
  const HANDLE handle = CreateFileA(name.c_str(), 0, FILE_SHARE_READ | FILE_SHARE_WRITE |
                                    FILE_SHARE_DELETE, nullptr, OPEN_EXISTING, 0, nullptr);
  if (handle == INVALID_HANDLE_VALUE) return PathKind::kFile;
  PathKind kind = GetFileType(handle) == FILE_TYPE_DISK ? PathKind::kFile : PathKind::kOther;
  BY_HANDLE_FILE_INFORMATION info;
  if (identity && kind == PathKind::kFile && GetFileInformationByHandle(handle, &info)) {
    *identity = {info.dwVolumeSerialNumber,
                 (static_cast<std::uint64_t>(info.nFileIndexHigh) << 32) | info.nFileIndexLow};
  }
  LARGE_INTEGER bytes;
  if (size && GetFileSizeEx(handle, &bytes)) *size = static_cast<std::uint64_t>(bytes.QuadPart);
  CloseHandle(handle);
  return kind;
}

// Any stream number but 0 means standard output. The identity is filled in only when the result is
// true.
bool StandardStreamIsFile(int stream, FileIdentity* identity) {
  const HANDLE handle = GetStdHandle(stream == 0 ? STD_INPUT_HANDLE : STD_OUTPUT_HANDLE);
  BY_HANDLE_FILE_INFORMATION info;
  if (handle == INVALID_HANDLE_VALUE || handle == nullptr || GetFileType(handle) != FILE_TYPE_DISK ||
      !GetFileInformationByHandle(handle, &info)) {
    return false;
  }
  *identity = {info.dwVolumeSerialNumber,
               (static_cast<std::uint64_t>(info.nFileIndexHigh) << 32) | info.nFileIndexLow};
  return true;
}

std::string FinalTarget(const std::string& name) { return name; }

void PrepareOutputFiles() { SetConsoleCtrlHandler(RemoveTemporaries, TRUE); }

SafeOutput::SafeOutput() = default;
SafeOutput::~SafeOutput() { Abandon(); }

int SafeOutput::Create(const std::string& target, std::unique_ptr<ByteSink>* sink,
                       FileIdentity* written, bool /*new_file*/) {
  Abandon();
  struct Creating {
    Creating() { g_creating.fetch_add(1); }
    ~Creating() { g_creating.fetch_sub(1); }
  } creating;
  if (g_dying.load()) return ERROR_OPERATION_ABORTED;
  impl_.reset(new Impl);
  impl_->target = target;
  // For "out.ans" in process 1234 the first name is "out.ans.vorn-1234-0.tmp". It stays in the
  // target's folder because the move in Commit does not allow copying to another volume.
  const std::string name = target + ".vorn-" + std::to_string(GetCurrentProcessId()) + "-" +
                           std::to_string(g_counter.fetch_add(1)) + ".tmp";
  impl_->temporary.reset(new char[name.size() + 1]);
  name.copy(impl_->temporary.get(), name.size());
  impl_->temporary[name.size()] = '\0';
  for (int i = 0; i < kCleanupSlots && impl_->slot < 0; ++i) {
    // Reset on each pass, since a failed exchange overwrites it with the path found in the slot.
    const char* expected = nullptr;
    if (g_temporary[i].compare_exchange_strong(expected, impl_->temporary.get())) impl_->slot = i;
  }
  if (impl_->slot < 0) {
    impl_.reset();
    return ERROR_TOO_MANY_OPEN_FILES;
  }
  // The slot is claimed first, so the file never exists unlisted. CREATE_NEW refuses a name
  // already taken, and sharing deletion lets cleanup delete the file while the sink still has it
  // open.
  const HANDLE handle = CreateFileA(impl_->temporary.get(), GENERIC_WRITE, FILE_SHARE_DELETE,
                                    nullptr, CREATE_NEW, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (handle == INVALID_HANDLE_VALUE) {
    const int error = static_cast<int>(GetLastError());
    g_temporary[impl_->slot].store(nullptr);
    impl_.reset();
    return error;
  }
  BY_HANDLE_FILE_INFORMATION info;
  if (written != nullptr && GetFileInformationByHandle(handle, &info)) {
    *written = {info.dwVolumeSerialNumber,
                (static_cast<std::uint64_t>(info.nFileIndexHigh) << 32) | info.nFileIndexLow};
  }
  sink->reset(new HandleSink(handle, true));
  return 0;
}

int SafeOutput::Open(const std::string& name, std::unique_ptr<ByteSink>* sink,
                     OpenedOutput* opened) {
  Abandon();
  // After an interrupt, nothing is made at all.
  if (g_dying.load()) return ERROR_OPERATION_ABORTED;
  OpenedOutput made;
  // The caller's record is filled in only on success; after an error it keeps its former contents.
  const auto report = [&made, opened](int error) {
    if (error == 0 && opened != nullptr) *opened = made;
    return error;
  };
  const auto directly = [&]() {
    return report(CreateFileForWriting(name, sink, &made.written));
  };
  if (name.find('\0') != std::string::npos) return directly();
  // Opened for nothing but what it is: a device (NUL, CON) answers too.
  const HANDLE existing = CreateFileA(name.c_str(), 0, FILE_SHARE_READ | FILE_SHARE_WRITE |
                                      FILE_SHARE_DELETE, nullptr, OPEN_EXISTING,
                                      FILE_FLAG_BACKUP_SEMANTICS, nullptr);
  const bool exists = existing != INVALID_HANDLE_VALUE;
  if (exists) {
    BY_HANDLE_FILE_INFORMATION info;
    // A file with two names is not plain: a rename would replace one name and leave the other with
    // the old data.
    const bool plain_file =
        GetFileType(existing) == FILE_TYPE_DISK && GetFileInformationByHandle(existing, &info) &&
        (info.dwFileAttributes & (FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_HIDDEN |
                                  FILE_ATTRIBUTE_SYSTEM | FILE_ATTRIBUTE_READONLY)) == 0 &&
        info.nNumberOfLinks == 1;
    if (plain_file) {
      made.replaces = true;
      made.replaced = {info.dwVolumeSerialNumber,
                       (static_cast<std::uint64_t>(info.nFileIndexHigh) << 32) |
                           info.nFileIndexLow};
    }
    CloseHandle(existing);
    // Whatever a rename cannot stand for, or its plain creation refuses (a read-only
    // file, a folder), goes the plain way.
    if (!plain_file) return directly();
    // A file held open by another program without sharing its writing.
    const HANDLE writable = CreateFileA(name.c_str(), GENERIC_WRITE, FILE_SHARE_READ, nullptr,
                                        OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (writable == INVALID_HANDLE_VALUE) return static_cast<int>(GetLastError());
    // This handle does not share deletion, so leaving it open would block the move in Commit.
    CloseHandle(writable);
  }
  const int error = Create(name, sink, &made.written);
  if (error == 0) return report(0);
  // A new output, or a folder that denies new files, falls back to direct writing, and nothing
  // counts as replaced. Other errors with an existing file are returned, leaving that file
  // untouched.
  if (!exists || error == ERROR_ACCESS_DENIED) {
    made.replaces = false;
    return directly();
  }
  return error;
}

int SafeOutput::Commit() {
  if (!impl_) return kErrorNotOpen;
  int error = 0;
  if (!MoveFileExA(impl_->temporary.get(), impl_->target.c_str(), MOVEFILE_REPLACE_EXISTING)) {
    // Read before DeleteFileA, which may change the last error.
    error = static_cast<int>(GetLastError());
    DeleteFileA(impl_->temporary.get());
  }
  g_temporary[impl_->slot].store(nullptr);
  impl_.reset();
  return error;
}

// Does nothing once Commit has run, whether that succeeded or failed, so the destructor can call
// it at any time.
void SafeOutput::Abandon() {
  if (!impl_) return;
  DeleteFileA(impl_->temporary.get());
  g_temporary[impl_->slot].store(nullptr);
  impl_.reset();
}

void HoldCleanupSignals() {}

bool StandardErrorIsTerminal() { return _isatty(_fileno(stderr)) != 0; }

int StandardErrorColumns() {
  CONSOLE_SCREEN_BUFFER_INFO info;
  if (GetConsoleScreenBufferInfo(GetStdHandle(STD_ERROR_HANDLE), &info)) {
    // Both edges are inclusive: Left 0 and Right 119 make 120 columns. Without a console the width
    // is taken as 80.
    return info.srWindow.Right - info.srWindow.Left + 1;
  }
  return 80;
}

void WriteStandardError(const std::string& text) {
  HandleSink sink(GetStdHandle(STD_ERROR_HANDLE), false);
  (void)sink.Write(text.data(), text.size());
}

std::unique_ptr<ByteSink> StandardOutputSink() {
  return std::unique_ptr<ByteSink>(new HandleSink(GetStdHandle(STD_OUTPUT_HANDLE), false));
}

void SetInterruptClearsLine(bool) {}

}  // namespace vorn
