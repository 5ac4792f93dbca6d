// vorn: shows display files as a caller's terminal shows them.
#include <cstdio>
#include <string>
#include <vector>

#include "shell/console.h"
#include "view/view_command.h"

int main(int argc, char** argv) {
  vorn::PrepareConsole();
  const std::vector<std::string> words(argv + 1, argv + argc);
  std::string out;
  std::string err;
  int status = vorn::RunVorn(words, vorn::ConsoleIsTerminal(), &out, &err);
  if (!err.empty()) std::fwrite(err.data(), 1, err.size(), stderr);
  if ((!out.empty() && std::fwrite(out.data(), 1, out.size(), stdout) != out.size()) ||
      std::fflush(stdout) != 0) {
    std::fputs("vorn: cannot write the output\n", stderr);
    if (status == 0) status = 1;
  }
  return status;
}
