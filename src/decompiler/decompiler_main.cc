#include <string>
#include <vector>

#include "decompiler/line_decoder.h"
#include "shell/console_out.h"
#include "shell/shell.h"

int main(int argc, char** argv) {
  return vorn::RunShell(vorn::kDecompilerShell,
                        std::vector<std::string>(argv + 1, argv + argc),
                        [](vorn::ShellState& state) {
                          return vorn::DecompileFile(state.InputFile, state.OutputFile,
                                                     vorn::SystemConsole());
                        });
}
