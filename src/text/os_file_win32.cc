// Files on Windows, through the system's own handles: ReadFile and WriteFile never
// translate line ends, so CR LF, a bare LF and Ctrl-Z pass as the bytes they are.
//
// Error numbers are the system's own codes from GetLastError, unchanged. The ones a
// user meets: 2 file not found (also a name holding a NUL byte), 3 path not found,
// 5 access denied (also a directory named as a file to read or create), 32 sharing
// violation, 112 disk full, 123 invalid name, 109 broken pipe and 232 pipe closing.
#include <windows.h>

#include "text/os_file.h"

namespace vorn {
namespace {

constexpr DWORD kShareAll = FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE;
// Larger requests are made in pieces: a DWORD counts the bytes of one call.
constexpr std::size_t kMaxChunk = 1u << 30;

bool HoldsNul(const std::string& name) {
  return name.find('\0') != std::string::npos;
}

int LastError() { return static_cast<int>(GetLastError()); }

// Volume serial number and file index. A handle that has none (a device, a pipe) gets
// one no file shares, so it never counts as the same file as anything else.
FileIdentity IdentityOf(HANDLE handle) {
  BY_HANDLE_FILE_INFORMATION info;
  if (GetFileType(handle) == FILE_TYPE_DISK && GetFileInformationByHandle(handle, &info)) {
    return {info.dwVolumeSerialNumber,
            (static_cast<std::uint64_t>(info.nFileIndexHigh) << 32) | info.nFileIndexLow};
  }
  // Serial numbers have 32 bits, so this device number is never a real volume's.
  static std::uint64_t next_index = 0;
  return {~std::uint64_t{0}, ++next_index};
}

bool IsDirectory(HANDLE handle) {
  BY_HANDLE_FILE_INFORMATION info;
  return GetFileInformationByHandle(handle, &info) &&
         (info.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) != 0;
}

// An existing file or directory, for reading or only for its identity.
HANDLE OpenExisting(const std::string& name, DWORD access, DWORD flags) {
  return CreateFileA(name.c_str(), access, kShareAll, nullptr, OPEN_EXISTING, flags,
                     nullptr);
}

class HandleSource : public ByteSource {
 public:
  HandleSource(HANDLE handle, bool owned) : handle_(handle), owned_(owned) {}
  ~HandleSource() override {
    if (owned_ && handle_ != INVALID_HANDLE_VALUE) CloseHandle(handle_);
  }
  int Read(char* buffer, std::size_t capacity, std::size_t* count) override {
    const DWORD chunk = static_cast<DWORD>(capacity < kMaxChunk ? capacity : kMaxChunk);
    DWORD got = 0;
    if (!ReadFile(handle_, buffer, chunk, &got, nullptr)) {
      const DWORD error = GetLastError();
      // A pipe whose writer has gone is at its end, as a file is.
      if (error != ERROR_BROKEN_PIPE && error != ERROR_HANDLE_EOF) {
        return static_cast<int>(error);
      }
      got = 0;
    }
    *count = got;
    return 0;
  }
  int Close() override {
    if (!owned_ || handle_ == INVALID_HANDLE_VALUE) return 0;
    const HANDLE handle = handle_;
    handle_ = INVALID_HANDLE_VALUE;
    return CloseHandle(handle) ? 0 : LastError();
  }

 private:
  HANDLE handle_;
  bool owned_;
};

class HandleSink : public ByteSink {
 public:
  explicit HandleSink(HANDLE handle) : handle_(handle) {}
  ~HandleSink() override {
    if (handle_ != INVALID_HANDLE_VALUE) CloseHandle(handle_);
  }
  int Write(const char* data, std::size_t size) override {
    while (size > 0) {
      const DWORD chunk = static_cast<DWORD>(size < kMaxChunk ? size : kMaxChunk);
      DWORD put = 0;
      if (!WriteFile(handle_, data, chunk, &put, nullptr)) return LastError();
      if (put == 0) return kErrorShortWrite;
      data += put;
      size -= put;
    }
    return 0;
  }
  int Close() override {
    const HANDLE handle = handle_;
    handle_ = INVALID_HANDLE_VALUE;
    return CloseHandle(handle) ? 0 : LastError();
  }

 private:
  HANDLE handle_;
};

}  // namespace

int OpenFileForReading(const std::string& name, std::unique_ptr<ByteSource>* source,
                       FileIdentity* identity) {
  if (HoldsNul(name)) return ERROR_FILE_NOT_FOUND;
  // Without backup semantics a directory does not open at all (access denied); the
  // test below keeps that so whatever the file system does.
  const HANDLE handle = OpenExisting(name, GENERIC_READ, FILE_ATTRIBUTE_NORMAL);
  if (handle == INVALID_HANDLE_VALUE) return LastError();
  if (IsDirectory(handle)) {
    CloseHandle(handle);
    return ERROR_ACCESS_DENIED;
  }
  if (identity) *identity = IdentityOf(handle);
  source->reset(new HandleSource(handle, true));
  return 0;
}

int CreateFileForWriting(const std::string& name, std::unique_ptr<ByteSink>* sink,
                         FileIdentity* identity) {
  if (HoldsNul(name)) return ERROR_FILE_NOT_FOUND;
  const HANDLE handle = CreateFileA(name.c_str(), GENERIC_WRITE, FILE_SHARE_READ, nullptr,
                                    CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (handle == INVALID_HANDLE_VALUE) return LastError();
  if (identity) *identity = IdentityOf(handle);
  sink->reset(new HandleSink(handle));
  return 0;
}

bool FileExists(const std::string& name) {
  if (HoldsNul(name)) return false;
  const HANDLE handle = OpenExisting(name, GENERIC_READ, FILE_ATTRIBUTE_NORMAL);
  if (handle == INVALID_HANDLE_VALUE) return false;
  const bool is_file = !IsDirectory(handle);
  CloseHandle(handle);
  return is_file;
}

bool SameFile(const std::string& first, const std::string& second) {
  if (HoldsNul(first) || HoldsNul(second)) return false;
  // No access asked for: only the identity is wanted, of a file or a directory.
  const HANDLE first_handle = OpenExisting(first, 0, FILE_FLAG_BACKUP_SEMANTICS);
  if (first_handle == INVALID_HANDLE_VALUE) return false;
  const HANDLE second_handle = OpenExisting(second, 0, FILE_FLAG_BACKUP_SEMANTICS);
  if (second_handle == INVALID_HANDLE_VALUE) {
    CloseHandle(first_handle);
    return false;
  }
  const bool same = IdentityOf(first_handle) == IdentityOf(second_handle);
  CloseHandle(first_handle);
  CloseHandle(second_handle);
  return same;
}

DosNameLookup LookUpDosName(const std::string& name) {
  DosNameLookup lookup;
  lookup.name = name;
  return lookup;
}

std::unique_ptr<ByteSource> StandardInputSource() {
  return std::unique_ptr<ByteSource>(
      new HandleSource(GetStdHandle(STD_INPUT_HANDLE), false));
}

std::string SystemErrorText(int error_number) {
  if (const char* own = OwnErrorText(error_number)) return own;
  char text[256];
  const DWORD size = FormatMessageA(FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS,
                                    nullptr, static_cast<DWORD>(error_number), 0, text,
                                    sizeof text, nullptr);
  std::string message(text, size);
  // The system's texts end in a full stop and a line end.
  while (!message.empty() && (message.back() == '\n' || message.back() == '\r' ||
                              message.back() == '.' || message.back() == ' ')) {
    message.pop_back();
  }
  return message.empty() ? "error " + std::to_string(error_number) : message;
}

std::string ProgramFolder() {
  char path[MAX_PATH];
  const DWORD size = GetModuleFileNameA(nullptr, path, sizeof path);
  if (size == 0 || size >= sizeof path) return "";
  std::string folder(path, size);
  const std::size_t separator = folder.find_last_of("\\/");
  return separator == std::string::npos ? "" : folder.substr(0, separator + 1);
}

}  // namespace vorn
