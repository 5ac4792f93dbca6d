// One file of a `vorn compile`, `decompile` or `check` run: open the input, convert it
// with the classic programs' own conversion loops, and put the output in place whole or
// not at all. Nothing here ends the process; every problem becomes a message of the file.
#ifndef VORN_CLI_CONVERT_JOB_H_
#define VORN_CLI_CONVERT_JOB_H_

#include <atomic>
#include <cstdint>
#include <map>
#include <mutex>
#include <set>
#include <string>
#include <utility>
#include <vector>

namespace vorn {

enum class Conversion { kCompile, kDecompile, kCheck };

// The files that a run writes. An include that is one of them would be read before or
// after its own conversion, as the jobs happen to run; it is refused instead, so that
// the outputs do not depend on the number of jobs.
struct RunOutputs {
  std::set<std::string> paths;  // as ResolvedPath gives them
  std::set<std::pair<std::uint64_t, std::uint64_t>> identities;  // of those that exist
};

// The absolute path that writing to `name` reaches: a link's target, in its folder with
// every link resolved as far as it exists; on Windows in one letter case, as the system
// compares names. `folders` caches resolved folders, or is null. `maybe_link` false
// says the caller has just seen that `name` is no symbolic link.
std::string ResolvedPath(const std::string& name,
                         std::map<std::string, std::string>* folders = nullptr,
                         bool maybe_link = true);

// The folders of a run where no new file could be made, each with its one error line,
// so that the outputs after the first that would go there are not tried.
class FolderFailures {
 public:
  // The error line of `folder`, or empty when none was seen.
  std::string Find(const std::string& folder) const {
    std::lock_guard<std::mutex> lock(mutex_);
    const auto found = lines_.find(folder);
    return found == lines_.end() ? std::string() : found->second;
  }
  void Add(const std::string& folder, const std::string& line) {
    std::lock_guard<std::mutex> lock(mutex_);
    lines_.emplace(folder, line);
  }

 private:
  mutable std::mutex mutex_;
  std::map<std::string, std::string> lines_;
};

// What is the same for every file of a run.
struct ConvertSettings {
  Conversion conversion = Conversion::kCompile;
  bool ansi = false;
  bool utf8 = false;
  bool force = false;
  // Write an output only when it is missing or older than its input or an include.
  bool update = false;
  // --lf newline: a bare LF of a source ends its line, written as CR LF.
  bool lf_newline = false;
  bool verbose = false;
  // The -I folders, in the order given.
  std::vector<std::string> include_folders;
  const RunOutputs* outputs = nullptr;
  FolderFailures* folder_failures = nullptr;
  // How many warnings of a file the run can show at most: only those get their text,
  // the rest are counted (with -q none; the run shows no more than its limit).
  std::size_t warning_texts = static_cast<std::size_t>(-1);
};

// Why -r does not take a file it finds in a folder.
enum class SkipKind { kNone, kOtherExtension, kFolderLink, kNotAFile };

constexpr char kStandardStream[] = "-";

struct FileJob {
  std::string input;   // the name to open, or "-" for standard input
  std::string output;  // the name to write, "-" for standard output, empty for check
  std::string refusal;  // set when the run's planning already refused this file
  SkipKind skipped = SkipKind::kNone;  // a file -r found and does not convert
  // Set when the output's folder could not be made: it, and the error line for it.
  std::string folder;
  std::string folder_error;
};

// A line for standard error, with its "\n".
struct JobMessage {
  enum Kind { kError, kWarning, kProgress } kind;
  std::string line;
};

struct JobResult {
  bool ok = false;
  bool up_to_date = false;  // -u found the output newer than all it is made of
  // A folder where the output could not be made, and the error line for it (said once
  // per run; the file has no message of its own then).
  std::string folder;
  std::string folder_error;
  std::size_t warnings = 0;
  // Of those, the ones past the settings' warning_texts, which have no message.
  std::size_t warnings_without_text = 0;
  std::vector<JobMessage> messages;
};

// Where includes are looked for first: the folder of the file that names them, with its
// separator at the end (empty for a name without a folder), unless the name is absolute.
std::string FolderOf(const std::string& name);
bool IsAbsolute(const std::string& name);

// How an input is named in messages.
std::string ShownName(const std::string& name);

// Converts one file. `bytes_read` counts the input bytes as they are read, for progress.
JobResult RunFileJob(const FileJob& job, const ConvertSettings& settings,
                     std::atomic<std::uint64_t>* bytes_read);

}  // namespace vorn

#endif  // VORN_CLI_CONVERT_JOB_H_
