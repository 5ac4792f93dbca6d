// The I/O check: every console write, keyboard read and file operation is checked
// right after it, and a failure ends the process with "Runtime error NNN at XXXX:XXXX."
#ifndef VORN_SHELL_IO_CHECK_H_
#define VORN_SHELL_IO_CHECK_H_

#include <cstdint>

namespace vorn {

// The place in the program that made a checked call; each call site has its own.
struct IoSite {
  std::uint16_t segment;
  std::uint16_t offset;
};

// Writes the runtime-error message, restores the console and exits with the number.
[[noreturn]] void FailIoCheck(int error_number, IoSite site);

inline void IoCheck(int error_number, IoSite site) {
  if (error_number != 0) FailIoCheck(error_number, site);
}

// Every checked call site, in one place so that no two share a location.
namespace site {
// Console and keyboard.
constexpr IoSite kConsoleWrite{0x0001, 0x0012};
constexpr IoSite kConsoleColour{0x0001, 0x0031};
constexpr IoSite kKeyboardKey{0x0001, 0x0057};
constexpr IoSite kKeyboardLine{0x0001, 0x0076};
// Shell.
constexpr IoSite kCreateOutput{0x0002, 0x00A4};
constexpr IoSite kCloseInput{0x0002, 0x00C8};
constexpr IoSite kCloseOutput{0x0002, 0x00E3};
// Decompiler.
constexpr IoSite kDecompilerAtEnd{0x0003, 0x0015};
constexpr IoSite kDecompilerRead{0x0003, 0x0039};
constexpr IoSite kDecompilerWrite{0x0003, 0x0062};
// Compiler.
constexpr IoSite kCompilerAtEnd{0x0004, 0x0018};
constexpr IoSite kCompilerRead{0x0004, 0x003B};
constexpr IoSite kCompilerWrite{0x0004, 0x0067};
constexpr IoSite kIncludeAtEnd{0x0005, 0x0021};
constexpr IoSite kIncludeRead{0x0005, 0x0044};
constexpr IoSite kIncludeWrite{0x0005, 0x006D};
constexpr IoSite kIncludeClose{0x0005, 0x0090};
}  // namespace site

}  // namespace vorn

#endif  // VORN_SHELL_IO_CHECK_H_
