// vorn: shows display files as a caller's terminal shows them, and converts and checks
// them for scripts.
#include <cstdio>
#include <string>
#include <vector>

#include "cli/convert_command.h"
#include "shell/console.h"
#include "view/view_command.h"

int main(int argc, char** argv) {
  const std::vector<std::string> words(argv + 1, argv + argc);
  // The commands for scripts stream their outputs and messages themselves.
  if (!words.empty()) {
    const std::vector<std::string> rest(words.begin() + 1, words.end());
    if (words[0] == "compile") return vorn::RunCompileCommand(rest);
    if (words[0] == "decompile") return vorn::RunDecompileCommand(rest);
    if (words[0] == "check") return vorn::RunCheckCommand(rest);
  }
  vorn::PrepareConsole();
  std::string out;
  std::string err;
  int status = vorn::RunVorn(words, vorn::ConsoleIsTerminal(), &out, &err);
  if (!err.empty()) std::fwrite(err.data(), 1, err.size(), stderr);
  // Written as the bytes they are: on Windows too, the text and the page are the same
  // bytes as on any other system, LF line ends and all.
  // A reader that stops early (`| head`) ends the program quietly, with the status of
  // the view: what it read was written.
  if (!out.empty()) {
    const int error = vorn::WriteConsoleBytes(out);
    if (error != 0 && !vorn::IsClosedPipeError(error)) {
      std::fputs("vorn: cannot write the output\n", stderr);
      if (status == 0) status = 1;
    }
  }
  return status;
}
