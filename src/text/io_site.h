// Where each checked call is made and what it did: the conversions hand a failure back
// with its site, and only the programs turn it into the runtime-error message.
#ifndef VORN_TEXT_IO_SITE_H_
#define VORN_TEXT_IO_SITE_H_

#include <cstdint>
#include <string>
#include <string_view>

namespace vorn {

// What a failed file operation did, for the line on standard error before the
// runtime-error message.
enum class IoVerb { kRead, kWrite, kCreate, kClose };

// The file a checked call works on.
enum class IoFile : std::uint8_t { kConsole, kKeyboard, kInput, kOutput, kInclude };

// The place in the program that made a checked call; each call site has its own. It
// also says what the call did, and to which file.
struct IoSite {
  std::uint16_t segment;
  std::uint16_t offset;
  IoVerb verb;
  IoFile file;
};

// The names under which the program uses its files, and its own name, for the line on
// standard error that names the file of a failed call. Each thread keeps its own; an
// empty name stands for a standard stream.
void NameIoProgram(std::string_view program);
void NameIoFile(IoFile file, std::string_view name);
const std::string& IoProgramName();
const std::string& IoFileName(IoFile file);

// What a conversion, or a step of one, hands back instead of ending the process: no
// error (0), or the error number of the call that failed and that call's site. Only
// the classic programs turn a failure into the runtime-error message and the exit.
struct IoFailure {
  int error = 0;
  IoSite site{};
  bool failed() const { return error != 0; }
};

// Returns from the enclosing function with the failure of a call that gives an error
// number (0 for none), made at `where`.
#define VORN_RETURN_IF_FAILED(call, where)                              \
  do {                                                                  \
    if (const int vorn_error_ = (call)) {                               \
      return ::vorn::IoFailure{vorn_error_, (where)};                   \
    }                                                                   \
  } while (0)
// Returns from the enclosing function with a step's failure.
#define VORN_RETURN_IF_STEP_FAILED(step)                                \
  do {                                                                  \
    const ::vorn::IoFailure vorn_failure_ = (step);                     \
    if (vorn_failure_.failed()) return vorn_failure_;                   \
  } while (0)

// Every checked call site, in one place so that no two share a location.
namespace site {
// Console and keyboard.
constexpr IoSite kConsoleWrite{0x0001, 0x0012, IoVerb::kWrite, IoFile::kConsole};
constexpr IoSite kConsoleColour{0x0001, 0x0031, IoVerb::kWrite, IoFile::kConsole};
constexpr IoSite kKeyboardKey{0x0001, 0x0057, IoVerb::kRead, IoFile::kKeyboard};
constexpr IoSite kKeyboardLine{0x0001, 0x0076, IoVerb::kRead, IoFile::kKeyboard};
// Shell.
constexpr IoSite kCreateOutput{0x0002, 0x00A4, IoVerb::kCreate, IoFile::kOutput};
constexpr IoSite kCloseInput{0x0002, 0x00C8, IoVerb::kClose, IoFile::kInput};
constexpr IoSite kCloseOutput{0x0002, 0x00E3, IoVerb::kClose, IoFile::kOutput};
// The finished output renamed over the file it replaces.
constexpr IoSite kPlaceOutput{0x0002, 0x00F1, IoVerb::kClose, IoFile::kOutput};
// Decompiler.
constexpr IoSite kDecompilerAtEnd{0x0003, 0x0015, IoVerb::kRead, IoFile::kInput};
constexpr IoSite kDecompilerRead{0x0003, 0x0039, IoVerb::kRead, IoFile::kInput};
constexpr IoSite kDecompilerWrite{0x0003, 0x0062, IoVerb::kWrite, IoFile::kOutput};
// Compiler.
constexpr IoSite kCompilerAtEnd{0x0004, 0x0018, IoVerb::kRead, IoFile::kInput};
constexpr IoSite kCompilerRead{0x0004, 0x003B, IoVerb::kRead, IoFile::kInput};
constexpr IoSite kCompilerWrite{0x0004, 0x0067, IoVerb::kWrite, IoFile::kOutput};
constexpr IoSite kIncludeAtEnd{0x0005, 0x0021, IoVerb::kRead, IoFile::kInclude};
constexpr IoSite kIncludeRead{0x0005, 0x0044, IoVerb::kRead, IoFile::kInclude};
constexpr IoSite kIncludeWrite{0x0005, 0x006D, IoVerb::kWrite, IoFile::kOutput};
constexpr IoSite kIncludeClose{0x0005, 0x0090, IoVerb::kClose, IoFile::kInclude};
}  // namespace site

}  // namespace vorn

#endif  // VORN_TEXT_IO_SITE_H_
