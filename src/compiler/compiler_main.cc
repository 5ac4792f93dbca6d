/*
 * Runs the compiler as a callback handed to the shell, which receives the arguments and supplies
 * the input and output files through its state. The callback wires include reading, warnings and
 * console into one CompilerState, and CompileFile then does the work with it.
 */
#include <string>
#include <utility>
#include <vector>

#include "compiler/compile_driver.h"
#include "compiler/include_reader.h"
#include "diag/diagnostics.h"
#include "shell/console.h"
#include "shell/console_out.h"
#include "shell/shell.h"

int main(int argc, char** argv) {
  return vorn::RunShell(vorn::kCompilerShell,
                        std::vector<std::string>(argv + 1, argv + argc),
                        [](vorn::ShellState& shell) {
                          // FileIncludes refuses any include whose identity is in this list, so a
                          // source cannot read its own growing output, nor the file that output is
                          // to replace.
                          std::vector<vorn::FileIdentity> outputs{shell.output_files.written};
                          if (shell.output_files.replaces) {
                            outputs.push_back(shell.output_files.replaced);
                          }
                          vorn::FileIncludes includes(std::move(outputs),
                                                      &vorn::StandardInput(),
                                                      &vorn::SystemConsole());
                          vorn::StandardErrorWarnings warnings;
                          vorn::Diagnostics diagnostics(warnings);
                          // Holds plain pointers to the locals above and to the shell's output
                          // file, so these must outlive the CompileFile call.
                          vorn::CompilerState state;
                          state.AnsiEnabled = shell.AnsiEnabled;
                          state.OutputFile = &shell.OutputFile;
                          state.console = &vorn::SystemConsole();
                          state.includes = &includes;
                          state.diagnostics = &diagnostics;
                          state.source_name = shell.InputName;
                          const vorn::IoFailure failure =
                              vorn::CompileFile(state, shell.InputFile);
                          // A failed run ends with its runtime error, nothing after it.
                          if (failure.failed()) return failure;
                          const std::string rest = diagnostics.NotShownLine("vorncom");
                          // Reached only after a successful compile; an empty text writes no line
                          // at all.
                          if (!rest.empty()) vorn::WriteErrorLine(rest);
                          return failure;
                        });
}
