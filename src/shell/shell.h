// The shell that both programs run around their conversion loop: banner, file names
// from the command line or the keyboard, the checks on the file pair, the overwrite
// and ANSI questions, and closing the files.
#ifndef VORN_SHELL_SHELL_H_
#define VORN_SHELL_SHELL_H_

#include <cstddef>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "shell/console_out.h"
#include "shell/io_check.h"
#include "text/line_file.h"
#include "text/os_file.h"
#include "text/output_files.h"

namespace vorn {

struct ShellState;

// A switch of the command line: either spelling sets its flag of the state.
struct ShellSwitch {
  std::string_view spellings[2];
  bool ShellState::*setting;
};

// A question answered by one key, asked after a successful set-up in prompt mode: a key
// of `keys` is echoed (upper-cased first when `upper_case_first`), and `yes` sets the
// flag.
struct ShellQuestion {
  std::string_view text;
  std::string_view keys;
  bool upper_case_first;
  char yes;
  bool ShellState::*setting;
};

// The line that says which files are converted.
struct ShellAnnouncement {
  bool before_checks;    // first in the set-up with the names as typed, else last
  bool upper_cased;      // the names as the checks compare them
  std::string_view start;
  std::string_view end;  // after the output name
  // Added after `end` by the state's AnsiEnabled; empty when the program has none.
  std::string_view with_ansi;
  std::string_view without_ansi;
  bool empty_line_after;
};

// Everything in which one program's shell differs from another's. The shell reads
// these and never asks which program it runs.
struct ProgramShell {
  std::string_view name;   // in --version and in the line before a runtime error
  std::string_view title;  // the banner's first line, before the version
  std::vector<std::string_view> help;   // --help, -h or /?
  std::vector<std::string_view> usage;  // after "Next time, use the syntax:" in prompt mode
  // The word rules: from `fewest_words` to `most_words` words take the names from the
  // command line; no words, or any other number when `other_counts_ask`, start prompt
  // mode; any other number ends the run after the banner.
  std::size_t fewest_words;
  std::size_t most_words;
  bool other_counts_ask;
  std::vector<ShellSwitch> switches;  // looked for from the third word on
  std::string_view overwrite_question;
  std::vector<ShellQuestion> questions;
  ShellAnnouncement announcement;
};

extern const ProgramShell kCompilerShell;
extern const ProgramShell kDecompilerShell;

struct ShellState {
  const ProgramShell* program = nullptr;
  std::vector<std::string> words;  // the command line, without the program's name
  bool RunOk = false;
  std::string InputName;  // as typed; files are opened under these names
  std::string OutputName;
  TextReader InputFile;
  // Where the output goes: a temporary file put in place when the files are closed,
  // or the output itself. Declared before the writer, which closes its file first.
  SafeOutput output_place;
  TextWriter OutputFile;
  // The files that an include must not read: the one written, and the one it replaces.
  OpenedOutput output_files;
  bool AnsiEnabled = false;
  bool OverwriteSilently = false;
  Console* console = nullptr;
  // The output could not be created: the set-up hands this back instead of ending the
  // process.
  IoFailure failure;
};

// A conversion hands back its failed read or write, if any; the shell turns that into
// the runtime-error message and the exit.
using ConversionLoop = std::function<IoFailure(ShellState&)>;

// Exit statuses; a failed I/O check exits with its error number instead.
constexpr int kExitConverted = 0;     // the conversion ran to its end (also help, version)
constexpr int kExitNotConverted = 1;  // refused or unanswered: nothing was converted
constexpr int kExitBannerOnly = 2;    // the wrong number of words for any mode

// How a run ended; ExitStatus turns it into the process's exit status, in one place.
enum class RunEnd { kConverted, kShownOnly, kNotConverted, kBannerOnly, kFailed };
struct RunResult {
  RunEnd end;
  IoFailure failure;  // for kFailed: the call that failed, with its site
};
int ExitStatus(RunEnd end);

// The whole run of a program on the process's console: help, version, or banner,
// names, set-up, conversion. Returns its exit status.
int RunShell(const ProgramShell& program, std::vector<std::string> words,
             const ConversionLoop& conversion);
// The same dialogue on any console, for the tests: the console is neither prepared nor
// restored, and a failed creation of the output or a failed conversion is handed back.
RunResult RunDialogue(const ProgramShell& program, std::vector<std::string> words,
                   const ConversionLoop& conversion, Console& console);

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
