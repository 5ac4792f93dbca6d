// `vorn compile`, `vorn decompile` and `vorn check`: the conversions for scripts and
// bulk work, with the conventions of today's command-line tools (options, output names,
// errors that name the file, exit status 0, 1 or 2, parallel jobs).
#ifndef VORN_CLI_CONVERT_COMMAND_H_
#define VORN_CLI_CONVERT_COMMAND_H_

#include <string>
#include <vector>

namespace vorn {

// Each takes the words after the subcommand's name and returns the exit status: 0 every
// file converted (check: and no warning), 1 a file failed or was refused, 2 bad usage.
int RunCompileCommand(const std::vector<std::string>& words);
int RunDecompileCommand(const std::vector<std::string>& words);
int RunCheckCommand(const std::vector<std::string>& words);

// The one-line summaries, for the help of `vorn` itself.
extern const char kCompileSummary[];
extern const char kDecompileSummary[];
extern const char kCheckSummary[];

}  // namespace vorn

#endif  // VORN_CLI_CONVERT_COMMAND_H_
