#include <string>
#include <vector>

#include "compiler/compile_driver.h"
#include "compiler/include_reader.h"
#include "shell/console_out.h"
#include "shell/shell.h"

int main(int argc, char** argv) {
  return vorn::RunShell(vorn::Program::kCompiler,
                        std::vector<std::string>(argv + 1, argv + argc),
                        [](vorn::ShellState& shell) {
                          vorn::FileIncludes includes(shell.output_identity);
                          vorn::CompilerState state;
                          state.AnsiEnabled = shell.AnsiEnabled;
                          state.OutputFile = &shell.OutputFile;
                          state.console = &vorn::SystemConsole();
                          state.includes = &includes;
                          return vorn::CompileFile(state, shell.InputFile);
                        });
}
