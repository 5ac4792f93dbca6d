#include "cli/convert_command.h"

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <mutex>
#include <thread>

#include "cli/batch_progress.h"
#include "cli/convert_job.h"
#include "text/output_files.h"
#include "diag/diagnostics.h"

namespace vorn {

const char kCompileSummary[] = "compile source files into display files";
const char kDecompileSummary[] = "decompile display files into source files";
const char kCheckSummary[] = "compile in memory and report what the compiler warns about";

namespace {

namespace fs = std::filesystem;

// More threads than this gain nothing on display files.
constexpr unsigned kMaxJobs = 256;

const char kCompileUsage[] =
    "usage: vorn compile [-a] [-f] [-o OUT | -d DIR] [-r] [-I DIR]... [--ext EXT]\n"
    "                    [--utf8] [-q | -v] [-j N] FILE...\n";
const char kDecompileUsage[] =
    "usage: vorn decompile [-f] [-o OUT | -d DIR] [-r] [--ext EXT] [--utf8] [-q | -v]\n"
    "                      [-j N] FILE...\n";
const char kCheckUsage[] =
    "usage: vorn check [-I DIR]... [-r] [--utf8] [-q] [-j N] FILE...\n";

const char kCompileHelp[] =
    "\n"
    "Compiles each source FILE into a display file: bracketed keywords become the host's\n"
    "codes, exactly as vorncom compiles them. The output goes next to the input, under its\n"
    "name with the extension .ans; '-' reads standard input and writes standard output.\n"
    "\n"
    "  -a, --ansi           write the screen keywords as ANSI escape sequences (vorncom /a)\n"
    "  -f, --force          replace existing output files\n"
    "  -o, --output OUT     write to OUT ('-': standard output); one FILE only\n"
    "  -d, --dir DIR        write each output into DIR (created when missing)\n"
    "  -r, --recursive      take folders, convert their .src files, and mirror their trees\n"
    "                       under -d DIR\n"
    "  -I, --include-dir DIR\n"
    "                       look for [INCLUDE] files in DIR too, after the folder of the\n"
    "                       file that names them and before the working folder\n"
    "      --ext EXT        the extension of the outputs (default: ans)\n"
    "      --utf8           read the sources as UTF-8 and convert them to CP437\n"
    "  -q, --quiet          print only errors\n"
    "  -v, --verbose        print a line for each file converted\n"
    "  -j, --jobs N         convert N files at a time (default: one per processor)\n"
    "  -h, --help           show this help\n"
    "\n"
    "An existing file is replaced only with -f, never when it is one of the inputs, and\n"
    "each output appears whole when done: a failure or Ctrl-C leaves the old file as it\n"
    "was. Errors name the file; the run goes on with the next one.\n"
    "Exit status: 0 all converted, 1 a file failed or was refused, 2 bad usage.\n"
    "\n"
    "Example: vorn compile -a -d ansi/ src/*.src\n";
const char kDecompileHelp[] =
    "\n"
    "Decompiles each display FILE into source: the host's codes and the known escape\n"
    "sequences become bracketed keywords, exactly as vorndec writes them. The output goes\n"
    "next to the input, under its name with the extension .src; '-' reads standard input\n"
    "and writes standard output.\n"
    "\n"
    "  -f, --force          replace existing output files\n"
    "  -o, --output OUT     write to OUT ('-': standard output); one FILE only\n"
    "  -d, --dir DIR        write each output into DIR (created when missing)\n"
    "  -r, --recursive      take folders, convert their files with the extension of\n"
    "                       --ext, and mirror their trees under -d DIR\n"
    "      --ext EXT        the extension of display files for -r (default: ans)\n"
    "      --utf8           write the sources as UTF-8: CP437 characters as Unicode, and\n"
    "                       control bytes other than TAB and LF as control pictures\n"
    "  -q, --quiet          print only errors\n"
    "  -v, --verbose        print a line for each file converted\n"
    "  -j, --jobs N         convert N files at a time (default: one per processor)\n"
    "  -h, --help           show this help\n"
    "\n"
    "An existing file is replaced only with -f, never when it is one of the inputs, and\n"
    "each output appears whole when done: a failure or Ctrl-C leaves the old file as it\n"
    "was. Errors name the file; the run goes on with the next one.\n"
    "Exit status: 0 all converted, 1 a file failed or was refused, 2 bad usage.\n"
    "\n"
    "Example: vorn decompile --utf8 -d src/ ansi/*.ans\n";
const char kCheckHelp[] =
    "\n"
    "Compiles each source FILE in memory, as vorn compile would, and writes nothing: it\n"
    "prints the compiler's warnings and what cannot be read. '-' reads standard input.\n"
    "\n"
    "  -I, --include-dir DIR\n"
    "                       look for [INCLUDE] files in DIR too, after the folder of the\n"
    "                       file that names them and before the working folder\n"
    "  -r, --recursive      take folders and check their .src files\n"
    "      --utf8           read the sources as UTF-8\n"
    "  -q, --quiet          print only errors, not the warnings\n"
    "  -j, --jobs N         check N files at a time (default: one per processor)\n"
    "  -h, --help           show this help\n"
    "\n"
    "Exit status: 0 no warning, 1 a warning or a file that cannot be read, 2 bad usage.\n"
    "\n"
    "Example: vorn check -I common/ menus/*.src\n";

struct CommandLine {
  ConvertSettings settings;
  bool has_output = false;
  std::string output;
  bool has_dir = false;
  std::string dir;
  std::string ext = "ans";
  bool recursive = false;
  bool quiet = false;
  unsigned jobs = 0;
  bool help = false;
  std::vector<std::string> files;
};

const char* CommandName(Conversion conversion) {
  switch (conversion) {
    case Conversion::kCompile: return "compile";
    case Conversion::kDecompile: return "decompile";
    case Conversion::kCheck: return "check";
  }
  return "";
}

int UsageError(Conversion conversion, const std::string& problem) {
  const char* usage = conversion == Conversion::kCompile     ? kCompileUsage
                      : conversion == Conversion::kDecompile ? kDecompileUsage
                                                             : kCheckUsage;
  WriteStandardError(std::string("vorn ") + CommandName(conversion) + ": " + problem + "\n" +
                     usage + "see vorn --help\n");
  return 2;
}

// The options of each command: short letter, long name, whether a value follows.
struct OptionSpec {
  char letter;
  const char* name;
  bool value;
  bool compile, decompile, check;
};

constexpr OptionSpec kOptions[] = {
    {'a', "ansi", false, true, false, false},
    {'f', "force", false, true, true, false},
    {'o', "output", true, true, true, false},
    {'d', "dir", true, true, true, false},
    {'r', "recursive", false, true, true, true},
    {'I', "include-dir", true, true, false, true},
    {0, "ext", true, true, true, false},
    {0, "utf8", false, true, true, true},
    {'q', "quiet", false, true, true, true},
    {'v', "verbose", false, true, true, false},
    {'j', "jobs", true, true, true, true},
    {'h', "help", false, true, true, true},
};

bool Allowed(const OptionSpec& spec, Conversion conversion) {
  return conversion == Conversion::kCompile     ? spec.compile
         : conversion == Conversion::kDecompile ? spec.decompile
                                                : spec.check;
}

const OptionSpec* FindOption(Conversion conversion, char letter, const std::string& name) {
  for (const OptionSpec& spec : kOptions) {
    if (!Allowed(spec, conversion)) continue;
    if (letter != 0 ? spec.letter == letter : name == spec.name) return &spec;
  }
  return nullptr;
}

// Applies one option; false with *problem set when its value is not usable.
bool Apply(const OptionSpec& spec, const std::string& value, CommandLine* line,
           std::string* problem) {
  switch (spec.letter != 0 ? spec.letter : spec.name[0]) {
    case 'a': line->settings.ansi = true; break;
    case 'f': line->settings.force = true; break;
    case 'o':
      if (value.empty()) return *problem = "-o needs a file name", false;
      if (line->has_output && line->output != value) {
        return *problem = "-o given twice", false;
      }
      line->has_output = true;
      line->output = value;
      break;
    case 'd':
      if (value.empty()) return *problem = "-d needs a folder name", false;
      line->has_dir = true;
      line->dir = value;
      break;
    case 'r': line->recursive = true; break;
    case 'I':
      if (value.empty()) return *problem = "-I needs a folder name", false;
      line->settings.include_folders.push_back(value);
      break;
    case 'e': {
      std::string ext = value;
      if (!ext.empty() && ext[0] == '.') ext.erase(0, 1);
      if (ext.empty() || ext.find('/') != std::string::npos) {
        return *problem = "--ext needs an extension such as ans", false;
      }
      line->ext = ext;
      break;
    }
    case 'u': line->settings.utf8 = true; break;
    case 'q': line->quiet = true; break;
    case 'v': line->settings.verbose = true; break;
    case 'j': {
      char* end = nullptr;
      const unsigned long n = std::strtoul(value.c_str(), &end, 10);
      if (value.empty() || *end != '\0' || value[0] == '-' || n == 0) {
        return *problem = "-j needs a number of jobs of at least 1, not '" + value + "'", false;
      }
      line->jobs = static_cast<unsigned>(std::min<unsigned long>(n, kMaxJobs));
      break;
    }
    case 'h': line->help = true; break;
  }
  return true;
}

bool ParseWords(Conversion conversion, const std::vector<std::string>& words,
                CommandLine* line, std::string* problem) {
  bool options_done = false;
  for (std::size_t i = 0; i < words.size(); ++i) {
    const std::string& word = words[i];
    if (options_done || word.size() < 2 || word[0] != '-') {
      line->files.push_back(word);
      continue;
    }
    if (word == "--") {
      options_done = true;
      continue;
    }
    if (word[1] == '-') {
      const std::size_t equals = word.find('=');
      const std::string name = word.substr(2, equals == std::string::npos ? std::string::npos
                                                                          : equals - 2);
      const OptionSpec* spec = FindOption(conversion, 0, name);
      if (spec == nullptr) return *problem = "unknown option '--" + name + "'", false;
      std::string value;
      if (spec->value) {
        if (equals != std::string::npos) {
          value = word.substr(equals + 1);
        } else if (i + 1 < words.size()) {
          value = words[++i];
        } else {
          return *problem = "--" + name + " needs a value", false;
        }
      } else if (equals != std::string::npos) {
        return *problem = "--" + name + " takes no value", false;
      }
      if (!Apply(*spec, value, line, problem)) return false;
      continue;
    }
    // A cluster of short options; one that takes a value takes the rest of the word or
    // the next word.
    for (std::size_t k = 1; k < word.size(); ++k) {
      const OptionSpec* spec = FindOption(conversion, word[k], "");
      if (spec == nullptr) return *problem = std::string("unknown option '-") + word[k] + "'", false;
      std::string value;
      if (spec->value) {
        if (k + 1 < word.size()) {
          value = word.substr(k + 1);
        } else if (i + 1 < words.size()) {
          value = words[++i];
        } else {
          return *problem = std::string("-") + word[k] + " needs a value", false;
        }
        k = word.size();
      }
      if (!Apply(*spec, value, line, problem)) return false;
    }
  }
  return true;
}

bool EndsWithExtension(const std::string& name, const std::string& ext) {
  if (name.size() <= ext.size() + 1) return false;
  const std::size_t dot = name.size() - ext.size() - 1;
  if (name[dot] != '.') return false;
  for (std::size_t i = 0; i < ext.size(); ++i) {
    const char a = name[dot + 1 + i], b = ext[i];
    if (std::tolower(static_cast<unsigned char>(a)) != std::tolower(static_cast<unsigned char>(b))) {
      return false;
    }
  }
  return true;
}

// `name` with its last extension replaced by `ext`; a leading dot is no extension.
std::string WithExtension(const std::string& name, const std::string& ext) {
  const std::size_t slash = name.find_last_of("/\\");
  const std::size_t base = slash == std::string::npos ? 0 : slash + 1;
  const std::size_t dot = name.rfind('.');
  if (dot != std::string::npos && dot > base) return name.substr(0, dot) + "." + ext;
  return name + "." + ext;
}

std::string BaseName(const std::string& name) {
  const std::size_t slash = name.find_last_of("/\\");
  return slash == std::string::npos ? name : name.substr(slash + 1);
}

std::string Joined(const std::string& folder, const std::string& name) {
  if (folder.empty()) return name;
  if (folder.back() == '/') return folder + name;
  return folder + "/" + name;
}

// A file to convert, as found on the command line or in a folder.
struct Found {
  std::string name;
  std::string relative;  // its path below -d DIR
  std::string refusal;
};

// The files of a folder tree with the given extension, sorted, in the order a reader
// of a listing expects. Folders reached through links are not entered: a link may loop.
void Walk(const std::string& folder, const std::string& relative, const std::string& ext,
          std::vector<Found>* found) {
  std::error_code error;
  fs::directory_iterator it(folder, error);
  if (error) {
    found->push_back({folder, relative, "cannot read folder: " + error.message()});
    return;
  }
  struct Entry {
    std::string name;
    bool is_folder;
    bool is_link;
    bool operator<(const Entry& other) const { return name < other.name; }
  };
  std::vector<Entry> entries;
  for (; it != fs::directory_iterator(); it.increment(error)) {
    if (error) break;
    // The kinds come with the listing; only a link needs a look at what it reaches.
    std::error_code kind_error;
    const fs::file_status status = it->symlink_status(kind_error);
    const bool link = fs::is_symlink(status);
    if (!link && !fs::is_directory(status) && !fs::is_regular_file(status)) continue;
    entries.push_back({it->path().filename().string(), !link && fs::is_directory(status), link});
  }
  if (error) {
    found->push_back({folder, relative, "cannot read folder: " + error.message()});
    return;
  }
  std::sort(entries.begin(), entries.end());
  for (const auto& [name, is_folder, is_link] : entries) {
    const std::string path = Joined(folder, name);
    const std::string below = Joined(relative, name);
    if (is_folder) {
      Walk(path, below, ext, found);
    } else if (EndsWithExtension(name, ext) && (!is_link || KindOfPath(path) == PathKind::kFile)) {
      found->push_back({path, below, ""});
    }
  }
}

// An input's name inside a message's parentheses.
std::string InParentheses(const std::string& input) {
  return input == kStandardStream ? std::string("standard input") : input;
}

struct Plan {
  std::vector<FileJob> jobs;
  std::uint64_t bytes = 0;
  RunOutputs outputs;
};

// Finds the files, names their outputs and refuses what would overwrite an input or
// write one output twice. False with *problem for a usage error.
bool MakePlan(Conversion conversion, const CommandLine& line, Plan* plan,
              std::string* problem) {
  const std::string input_ext = conversion == Conversion::kDecompile ? line.ext : "src";
  const std::string output_ext = conversion == Conversion::kCompile ? line.ext : "src";
  std::vector<Found> found;
  int standard_inputs = 0;
  for (const std::string& name : line.files) {
    if (name == kStandardStream) {
      ++standard_inputs;
      found.push_back({name, "", ""});
      continue;
    }
    const PathKind kind = KindOfPath(name);
    if (kind == PathKind::kDirectory) {
      if (line.recursive) {
        const std::size_t before = found.size();
        Walk(name, "", input_ext, &found);
        if (found.size() == before) {
          found.push_back({name, "", "holds no ." + input_ext + " file"});
        }
      } else {
        found.push_back({name, "", "is a directory (-r converts the files in it)"});
      }
      continue;
    }
    found.push_back({name, BaseName(name), ""});
  }
  if (standard_inputs > 1) return *problem = "'-' given more than once", false;
  if (standard_inputs > 0 && line.has_dir) {
    return *problem = "standard input ('-') has no name to write under -d", false;
  }
  if (line.has_output && found.size() > 1) {
    return *problem = "-o takes one input, not " + std::to_string(found.size()), false;
  }
  if (conversion != Conversion::kCheck && line.has_output && line.has_dir) {
    return *problem = "-o and -d cannot be used together", false;
  }

  for (const Found& f : found) {
    FileJob job;
    job.input = f.name;
    job.refusal = f.refusal;
    if (conversion != Conversion::kCheck) {
      if (line.has_output) {
        job.output = line.output;
      } else if (f.name == kStandardStream) {
        job.output = kStandardStream;
      } else if (line.has_dir) {
        job.output = Joined(line.dir, WithExtension(f.relative, output_ext));
      } else {
        job.output = WithExtension(f.name, output_ext);
      }
    }
    plan->jobs.push_back(std::move(job));
  }

  // Every input by identity (and its size for the progress bar), then each output
  // against them and against each other.
  std::map<std::pair<std::uint64_t, std::uint64_t>, std::size_t> inputs;
  for (std::size_t i = 0; i < plan->jobs.size(); ++i) {
    FileIdentity identity;
    std::uint64_t size = 0;
    const std::string& input = plan->jobs[i].input;
    if (input == kStandardStream) {
      // Standard input redirected from a file is that file, under no name.
      if (StandardStreamIsFile(0, &identity)) {
        inputs.emplace(std::make_pair(identity.device, identity.index), i);
      }
    } else if (plan->jobs[i].refusal.empty() &&
               KindOfPath(input, &identity, nullptr, &size) == PathKind::kFile) {
      inputs.emplace(std::make_pair(identity.device, identity.index), i);
      plan->bytes += size;
    }
  }
  if (conversion == Conversion::kCheck) return true;
  // Standard output redirected to an input would be read while it grows.
  FileIdentity standard_output;
  const bool output_is_file = StandardStreamIsFile(1, &standard_output);
  // Folders are resolved once each: a run over a theme has thousands of outputs in a few.
  std::map<std::string, std::string> folders;
  std::map<std::string, std::vector<std::size_t>> by_key;
  std::map<std::pair<std::uint64_t, std::uint64_t>, std::vector<std::size_t>> by_identity;
  for (std::size_t i = 0; i < plan->jobs.size(); ++i) {
    FileJob& job = plan->jobs[i];
    if (!job.refusal.empty()) continue;
    if (job.output == kStandardStream) {
      const auto input = output_is_file ? inputs.find({standard_output.device,
                                                       standard_output.index})
                                        : inputs.end();
      if (input != inputs.end()) {
        job.refusal = input->second == i ? "standard output is the input file; not written"
                                         : "standard output is an input of this run (" +
                                               InParentheses(plan->jobs[input->second].input) +
                                               "); not written";
      }
      continue;
    }
    FileIdentity identity;
    const PathKind kind = KindOfPath(job.output, &identity);
    if (kind == PathKind::kOther) continue;  // a device or pipe: nothing is replaced
    if (kind != PathKind::kMissing) {
      const auto id = std::make_pair(identity.device, identity.index);
      const auto input = inputs.find(id);
      if (input != inputs.end()) {
        const std::string& other = plan->jobs[input->second].input;
        if (input->second == i) {
          job.refusal = job.output + " is the input file; not replaced";
        } else {
          job.refusal = job.output + " is an input of this run" +
                        (other == job.output ? std::string() : " (" + InParentheses(other) + ")") +
                        "; not replaced";
        }
        continue;
      }
      by_identity[id].push_back(i);
      plan->outputs.identities.insert(id);
    }
    const std::string path = ResolvedPath(job.output, &folders);
    by_key[path].push_back(i);
    plan->outputs.paths.insert(path);
  }
  const auto refuse_shared = [plan](const std::vector<std::size_t>& group) {
    if (group.size() < 2) return;
    for (const std::size_t i : group) {
      FileJob& job = plan->jobs[i];
      if (!job.refusal.empty()) continue;
      const std::size_t other = group[0] == i ? group[1] : group[0];
      job.refusal = job.output + " would also be written for " +
                    ShownName(plan->jobs[other].input) + "; neither is written";
    }
  };
  for (const auto& entry : by_key) refuse_shared(entry.second);
  for (const auto& entry : by_identity) refuse_shared(entry.second);

  // The folders of -d, mirrored trees included.
  if (line.has_dir) {
    std::map<std::string, std::string> made;  // folder, and why it could not be made
    for (FileJob& job : plan->jobs) {
      if (!job.refusal.empty()) continue;
      const std::string folder = fs::path(job.output).parent_path().string();
      auto found = made.find(folder);
      if (found == made.end()) {
        std::error_code error;
        if (!folder.empty()) fs::create_directories(folder, error);
        found = made.emplace(folder, error ? error.message() : std::string()).first;
      }
      if (!found->second.empty()) {
        job.refusal = "cannot create folder " + folder + ": " + found->second;
      }
    }
  }
  return true;
}

// Runs the jobs on `threads` threads. Each file's messages are printed as one block, in
// the order of the files, so that the output does not depend on the number of threads.
int RunJobs(Conversion conversion, const CommandLine& line, const Plan& plan) {
  const std::size_t count = plan.jobs.size();
  unsigned threads = line.jobs != 0 ? line.jobs : std::thread::hardware_concurrency();
  if (threads == 0) threads = 1;
  if (threads > count) threads = static_cast<unsigned>(count);
  if (threads > kMaxJobs) threads = kMaxJobs;

  ConvertSettings settings = line.settings;
  settings.outputs = &plan.outputs;
  std::vector<JobResult> results(count);
  std::vector<char> done(count, 0);
  std::mutex mutex;
  std::condition_variable finished;
  std::atomic<std::size_t> next{0};
  std::atomic<std::uint64_t> bytes_read{0};
  std::size_t done_count = 0;

  const auto work = [&] {
    HoldCleanupSignals();
    for (;;) {
      const std::size_t i = next.fetch_add(1);
      if (i >= count) return;
      JobResult result = RunFileJob(plan.jobs[i], settings, &bytes_read);
      std::lock_guard<std::mutex> lock(mutex);
      results[i] = std::move(result);
      done[i] = 1;
      ++done_count;
      finished.notify_one();
    }
  };
  std::vector<std::thread> pool;
  for (unsigned t = 0; t < threads; ++t) pool.emplace_back(work);

  BatchProgress progress(StandardErrorIsTerminal() && !line.quiet,
                         std::string("vorn ") + CommandName(conversion), count, plan.bytes);
  bool failed = false;
  bool warned = false;
  std::size_t printed = 0;
  std::size_t warnings_shown = 0;
  std::size_t warnings_not_shown = 0;
  while (printed < count) {
    std::string text;
    std::size_t files_done;
    {
      std::unique_lock<std::mutex> lock(mutex);
      finished.wait_for(lock, std::chrono::milliseconds(100),
                        [&] { return done[printed] != 0; });
      while (printed < count && done[printed]) {
        const JobResult result = std::move(results[printed]);
        failed = failed || !result.ok;
        warned = warned || result.warnings > 0;
        for (const JobMessage& message : result.messages) {
          if (message.kind == JobMessage::kWarning) {
            if (line.quiet) continue;
            if (warnings_shown == kWarningLimit) {
              ++warnings_not_shown;
              continue;
            }
            ++warnings_shown;
          }
          text += message.line;
        }
        ++printed;
      }
      files_done = done_count;
    }
    progress.Print(text);
    progress.Update(files_done, bytes_read.load());
  }
  for (std::thread& thread : pool) thread.join();
  progress.Clear();
  if (warnings_not_shown > 0) {
    WriteStandardError("vorn: " + std::to_string(warnings_not_shown) +
                       " more warnings not shown\n");
  }
  if (failed) return 1;
  return conversion == Conversion::kCheck && warned ? 1 : 0;
}

int RunConversionCommand(Conversion conversion, const std::vector<std::string>& words) {
  CommandLine line;
  line.settings.conversion = conversion;
  std::string problem;
  if (!ParseWords(conversion, words, &line, &problem)) return UsageError(conversion, problem);
  if (line.help) {
    const char* usage = conversion == Conversion::kCompile     ? kCompileUsage
                        : conversion == Conversion::kDecompile ? kDecompileUsage
                                                               : kCheckUsage;
    const char* help = conversion == Conversion::kCompile     ? kCompileHelp
                       : conversion == Conversion::kDecompile ? kDecompileHelp
                                                              : kCheckHelp;
    std::fputs(usage, stdout);
    std::fputs(help, stdout);
    return std::fflush(stdout) == 0 ? 0 : 1;
  }
  if (line.quiet && line.settings.verbose) return UsageError(conversion, "-q and -v exclude each other");
  if (line.files.empty()) return UsageError(conversion, "no input file");
  PrepareOutputFiles();
  Plan plan;
  if (!MakePlan(conversion, line, &plan, &problem)) return UsageError(conversion, problem);
  if (plan.jobs.empty()) return 0;
  return RunJobs(conversion, line, plan);
}

}  // namespace

int RunCompileCommand(const std::vector<std::string>& words) {
  return RunConversionCommand(Conversion::kCompile, words);
}

int RunDecompileCommand(const std::vector<std::string>& words) {
  return RunConversionCommand(Conversion::kDecompile, words);
}

int RunCheckCommand(const std::vector<std::string>& words) {
  return RunConversionCommand(Conversion::kCheck, words);
}

}  // namespace vorn
