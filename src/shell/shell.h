// The shell that both programs run around their conversion loop: banner, file names
// from the command line or the keyboard, the checks on the file pair, the overwrite
// and ANSI questions, and closing the files.
#ifndef VORN_SHELL_SHELL_H_
#define VORN_SHELL_SHELL_H_

#include <functional>
#include <string>
#include <vector>

#include "shell/io_check.h"
#include "text/line_file.h"
#include "text/os_file.h"

namespace vorn {

enum class Program { kCompiler, kDecompiler };

struct ShellState {
  Program program = Program::kDecompiler;
  std::vector<std::string> words;  // the command line, without the program's name
  bool RunOk = false;
  std::string InputName;  // as typed; files are opened under these names
  std::string OutputName;
  TextReader InputFile;
  TextWriter OutputFile;
  FileIdentity output_identity;
  bool AnsiEnabled = false;
  bool OverwriteSilently = false;
};

// A conversion hands back its failed read or write, if any; the shell turns that into
// the runtime-error message and the exit.
using ConversionLoop = std::function<IoFailure(ShellState&)>;

// Exit statuses; a failed I/O check exits with its error number instead.
constexpr int kExitConverted = 0;     // the conversion ran to its end (also help, version)
constexpr int kExitNotConverted = 1;  // refused or unanswered: nothing was converted
constexpr int kExitBannerOnly = 2;    // the compiler's wrong number of words

// The whole run of a program: help, version, or banner, names, set-up, conversion.
// Returns its exit status.
int RunShell(Program program, std::vector<std::string> words,
             const ConversionLoop& conversion);

void ShowBanner(const ShellState& state);
bool TakeFileNames(ShellState& state);
bool AskFileNames(ShellState& state, std::string& InputName, std::string& OutputName);
bool SetUpFiles(ShellState& state, std::string& InputName, std::string& OutputName);
void CloseFiles(ShellState& state);

// Letters a to z become A to Z; every other byte stays.
std::string UpperCased(std::string text);

extern const char kVersion[];

}  // namespace vorn

#endif  // VORN_SHELL_SHELL_H_
