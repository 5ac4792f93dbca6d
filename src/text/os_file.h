// The operating system's files, behind the text layer's sources and sinks. Every call
// reports the system's own error number; nothing here prints or exits.
#ifndef VORN_TEXT_OS_FILE_H_
#define VORN_TEXT_OS_FILE_H_

#include <cstdint>
#include <memory>
#include <string>

#include "text/line_file.h"

namespace vorn {

// Identifies a file independently of the name it was reached by.
struct FileIdentity {
  std::uint64_t device = 0;
  std::uint64_t index = 0;
  bool operator==(const FileIdentity& other) const {
    return device == other.device && index == other.index;
  }
};

// Opens an existing file for reading, under the name exactly as given. A directory, or
// a name holding a NUL byte, is no file that can be opened.
int OpenFileForReading(const std::string& name, std::unique_ptr<ByteSource>* source,
                       FileIdentity* identity = nullptr);

// Creates the file, or empties an existing one, for writing.
int CreateFileForWriting(const std::string& name, std::unique_ptr<ByteSink>* sink,
                         FileIdentity* identity = nullptr);

// Whether a file of that name can be opened for reading (the overwrite question's test).
bool FileExists(const std::string& name);

// Whether the two names reach one and the same existing file, links followed.
bool SameFile(const std::string& first, const std::string& second);

// A file name written on DOS (PARTS\HEADER.SRC), looked up on this system. Backslashes
// and slashes separate folders; empty parts and "." are skipped, ".." is kept, and a
// leading separator starts at the root. Each other part is the folder's entry of
// exactly that name, else its one entry that equals the part when the letters a-z are
// compared without regard to case; none or several end the lookup.
struct DosNameLookup {
  enum class Result { kFound, kNoEntry, kSeveralEntries };
  Result result = Result::kNoEntry;
  // The name tried: the parts found on disk, then the rest as written, joined by "/".
  std::string name;
};
// On Windows, whose names are DOS names already, the name itself, not found.
DosNameLookup LookUpDosName(const std::string& name);

// The process's standard input, read as a byte source. Close does not close it.
std::unique_ptr<ByteSource> StandardInputSource();

// What an error number of the system (or one of the text layer's own) means, in the
// system's words: "No such file or directory".
std::string SystemErrorText(int error_number);

// The text layer's own error numbers in words, or nullptr for any other number.
inline const char* OwnErrorText(int error_number) {
  switch (error_number) {
    case kErrorShortWrite: return "the device took no more bytes";
    case kErrorNotOpen: return "the file is not open";
    case kErrorNotOpenForReading: return "the file is not open for reading";
    case kErrorNotOpenForWriting: return "the file is not open for writing";
    default: return nullptr;
  }
}

// The folder that holds the running program, with a separator at its end (files that
// ship beside the program are found there); empty when the system does not say.
std::string ProgramFolder();

}  // namespace vorn

#endif  // VORN_TEXT_OS_FILE_H_
