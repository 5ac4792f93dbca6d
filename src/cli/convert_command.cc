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
#include <set>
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

// The usage texts serve twice: before the help text on standard output, and after the message of a
// usage error. UsageError appends its "see" line straight after, so each must end with a line end.
const char kCompileUsage[] =
    "usage: vorn compile [-a] [-f | -u] [-o OUT | -d DIR] [-r] [-I DIR]... [--ext EXT]\n"
    "                    [--utf8] [--lf newline] [-q | -v] [-j N] FILE...\n";
const char kDecompileUsage[] =
    "usage: vorn decompile [-f | -u] [-o OUT | -d DIR] [-r] [--ext EXT]... [--utf8]\n"
    "                      [-q | -v] [-j N] FILE...\n";
const char kCheckUsage[] =
    "usage: vorn check [-I DIR]... [-r] [--ext EXT]... [--utf8] [--lf newline]\n"
    "                  [-q | -v] [--max-warnings N] [-j N] FILE...\n";

// Printed directly after the usage text, hence the blank line at its start. The options listed
// here and the rows of kOptions have to be changed together.
const char kCompileHelp[] =
    "\n"
    "Compiles each source FILE into a display file: bracketed keywords become the host's\n"
    "codes, as vorncom compiles them, except that only CR LF ends a line (a bare CR is a\n"
    "byte of its line) and a last line without a line end is written without one, so that\n"
    "a full-screen picture does not scroll by a row. The output goes next to the input,\n"
    "under its name with the extension .ans (.ANS for an input whose extension is upper\n"
    "case); '-' reads standard input and writes standard output.\n"
    "\n"
    "  -a, --ansi           write the screen keywords as ANSI escape sequences (vorncom /a)\n"
    "  -f, --force          replace existing output files\n"
    "  -u, --update         write only outputs that are missing or older than their source\n"
    "                       or an include file it opens; replace those without -f\n"
    "  -o, --output OUT     write to OUT ('-': standard output); one FILE only\n"
    "  -d, --dir DIR        write each output into DIR (created when missing)\n"
    "  -r, --recursive      take folders, convert their .src files, and mirror their trees\n"
    "                       under -d DIR\n"
    "  -I, --include-dir DIR\n"
    "                       look for [INCLUDE] files in DIR too, after the folder of the\n"
    "                       file that names them and before the working folder\n"
    "      --ext EXT        the extension of the outputs (default: ans); one only\n"
    "      --utf8           read the sources as UTF-8 and convert them to CP437\n"
    "      --lf newline     end a line at each bare LF too, and write it as CR LF: for\n"
    "                       art made for hosts that add the CR (see vorn view --lf)\n"
    "  -q, --quiet          print only errors\n"
    "  -v, --verbose        print a line for each file converted, each file -r skips, and\n"
    "                       the counts at the end\n"
    "  -j, --jobs N         convert N files at a time (default: one per processor)\n"
    "  -h, --help           show this help\n"
    "\n"
    "An existing file is replaced only with -f (or -u when it is outdated), never when it\n"
    "is one of the inputs, and each output appears whole when done: a failure or Ctrl-C\n"
    "leaves the old file as it was. Errors name the file; the run goes on with the next\n"
    "one. At most 50 warnings are shown in a run; vorn check shows them all.\n"
    "Exit status: 0 all converted, 1 a file failed or was refused, 2 bad usage.\n"
    "\n"
    "Example: vorn compile -a -u -r -d ansi/ src/\n";
const char kDecompileHelp[] =
    "\n"
    "Decompiles each display FILE into source: the host's codes and the known escape\n"
    "sequences become bracketed keywords, as vorndec writes them, except that the round\n"
    "trip keeps the picture: only CR LF ends a line (a bare CR is a byte of its line), a\n"
    "last line without a line end is written without one, and a ^F or ^K whose letter is\n"
    "no code is kept as it is. The output goes next to the input, under its name with the\n"
    "extension .src (.SRC for an input whose extension is upper case); '-' reads standard\n"
    "input and writes standard output.\n"
    "\n"
    "  -f, --force          replace existing output files\n"
    "  -u, --update         write only outputs that are missing or older than their input;\n"
    "                       replace those without -f\n"
    "  -o, --output OUT     write to OUT ('-': standard output); one FILE only\n"
    "  -d, --dir DIR        write each output into DIR (created when missing)\n"
    "  -r, --recursive      take folders, convert their files with the extension of\n"
    "                       --ext, and mirror their trees under -d DIR\n"
    "      --ext EXT        the extension of display files for -r (default: ans); may be\n"
    "                       given again, or as a list: --ext asc,msg\n"
    "      --utf8           write the sources as UTF-8: CP437 characters as Unicode, and\n"
    "                       control bytes other than TAB and LF as control pictures\n"
    "  -q, --quiet          print only errors\n"
    "  -v, --verbose        print a line for each file converted, each file -r skips, and\n"
    "                       the counts at the end\n"
    "  -j, --jobs N         convert N files at a time (default: one per processor)\n"
    "  -h, --help           show this help\n"
    "\n"
    "An existing file is replaced only with -f (or -u when it is outdated), never when it\n"
    "is one of the inputs, and each output appears whole when done: a failure or Ctrl-C\n"
    "leaves the old file as it was. Errors name the file; the run goes on with the next\n"
    "one.\n"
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
    "      --ext EXT        the extension of sources for -r (default: src); may be given\n"
    "                       again, or as a list: --ext src,inc\n"
    "      --utf8           read the sources as UTF-8\n"
    "      --lf newline     end a line at each bare LF too, as vorn compile --lf newline\n"
    "  -q, --quiet          print only errors, not the warnings\n"
    "  -v, --verbose        print a line for each file -r skips, and the counts at the end\n"
    "      --max-warnings N show at most N warnings and count the rest (default: all)\n"
    "  -j, --jobs N         check N files at a time (default: one per processor)\n"
    "  -h, --help           show this help\n"
    "\n"
    "Every warning of every file is shown, unless --max-warnings says otherwise.\n"
    "Exit status: 0 no warning, 1 a warning or a file that cannot be read, 2 bad usage.\n"
    "\n"
    "Example: vorn check -I common/ menus/*.src\n";

// What the words asked for, before it is checked as a whole. Options may come in any order, so
// combinations such as -q with -v or -o with -d are judged only after the last word is read.
struct CommandLine {
  // RunJobs copies this and adds the pointers and the warning limit that hold for one run.
  ConvertSettings settings;
  bool has_output = false;
  std::string output;
  bool has_dir = false;
  std::string dir;
  // For compile the one output extension; for decompile and check the input
  // extensions that -r takes. Empty: the command's default.
  std::vector<std::string> exts;
  bool recursive = false;
  // The largest value of the type, so that without --max-warnings the count of warnings shown
  // never reaches the limit.
  std::size_t max_warnings = static_cast<std::size_t>(-1);
  bool quiet = false;
  // 0 means that -j was not given, and RunJobs then asks for the number of processors. Apply
  // refuses -j 0, so the user cannot produce this value.
  unsigned jobs = 0;
  bool help = false;
  // In the order given, which is also the order of the jobs and of their messages. A "-" is kept
  // here as a name like the others.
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

// Returns the exit status for bad usage, so that a caller can report and leave in one statement.
int UsageError(Conversion conversion, const std::string& problem) {
  const char* usage = conversion == Conversion::kCompile     ? kCompileUsage
                      : conversion == Conversion::kDecompile ? kDecompileUsage
                                                             : kCheckUsage;
  WriteStandardError(std::string("vorn ") + CommandName(conversion) + ": " + problem + "\n" +
                     usage + "see vorn " + CommandName(conversion) + " --help\n");
  return 2;
}

// The options of each command: short letter, long name, whether a value follows.
struct OptionSpec {
  // 0 for an option that has only a long name; Apply then has to tell it by that name.
  char letter;
  const char* name;
  bool value;
  // The commands that accept the option. For the others FindOption does not find it, and it is
  // reported as unknown.
  bool compile, decompile, check;
};

// One table for the three commands. A new option needs a row here and a branch in Apply; a row
// without a letter must also not share its first letter with a case of Apply's switch, unless it
// is handled before the switch.
constexpr OptionSpec kOptions[] = {
    {'a', "ansi", false, true, false, false},
    {'f', "force", false, true, true, false},
    {'u', "update", false, true, true, false},
    {'o', "output", true, true, true, false},
    {'d', "dir", true, true, true, false},
    {'r', "recursive", false, true, true, true},
    {'I', "include-dir", true, true, false, true},
    {0, "ext", true, true, true, true},
    {0, "utf8", false, true, true, true},
    {'q', "quiet", false, true, true, true},
    {'v', "verbose", false, true, true, true},
    {0, "max-warnings", true, false, false, true},
    {0, "lf", true, true, false, true},
    {'j', "jobs", true, true, true, true},
    {'h', "help", false, true, true, true},
};

bool Allowed(const OptionSpec& spec, Conversion conversion) {
  return conversion == Conversion::kCompile     ? spec.compile
         : conversion == Conversion::kDecompile ? spec.decompile
                                                : spec.check;
}

// Equal but for the letter case of a-z.
bool SameLetters(const std::string& a, const std::string& b) {
  // Equal lengths are needed before the loop, which uses one index for both strings.
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i) {
    // tolower takes the value of an unsigned char or EOF; a plain char above 127 may be negative,
    // which is undefined behaviour there.
    if (std::tolower(static_cast<unsigned char>(a[i])) !=
        std::tolower(static_cast<unsigned char>(b[i]))) {
      return false;
    }
  }
  return true;
}

// Joins with commas, but puts `last` before the final item: asc, msg and ans with " or " give
// "asc, msg or ans". One item comes back alone and an empty list gives an empty text.
std::string JoinedExts(const std::vector<std::string>& exts, const std::string& last) {
  std::string text;
  for (std::size_t i = 0; i < exts.size(); ++i) {
    if (i > 0) text += i + 1 == exts.size() ? last : ", ";
    text += exts[i];
  }
  return text;
}

// Looks up by letter when `letter` is not 0 and ignores `name` then; otherwise the whole long name
// must match, so abbreviations are not found. The pointer is into the constant table and stays
// valid.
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
  // Options without a letter are told by name here, ahead of the switch on letters.
  if (spec.letter == 0 && std::string(spec.name) == "max-warnings") {
    char* end = nullptr;
    const unsigned long long n = std::strtoull(value.c_str(), &end, 10);
    // strtoull stops at the first character that is no digit, so `end` must have reached the end
    // of the text: "12x" is refused. A leading '-' is refused because strtoull would turn -1 into
    // a huge number. 0 is accepted and shows no warnings, only their count.
    if (value.empty() || *end != '\0' || value[0] == '-') {
      // The comma operator stores the message and then yields false; the other errors of the
      // parser are returned in the same form.
      return *problem = "--max-warnings needs a number, not '" + value + "'", false;
    }
    line->max_warnings = static_cast<std::size_t>(n);
    return true;
  }
  if (spec.letter == 0 && std::string(spec.name) == "lf") {
    // The word and value of vorn view --lf; "down" is what a source does without it.
    if (value == "newline") {
      line->settings.lf_newline = true;
    } else if (value == "down") {
      // Set explicitly, so that it undoes an earlier --lf newline: the last one given counts.
      line->settings.lf_newline = false;
    } else {
      return *problem = "--lf takes newline or down, not '" + value + "'", false;
    }
    return true;
  }
  // Must be handled before the switch: the first letter of this name is 'u', which would select
  // the case of -u.
  if (spec.letter == 0 && std::string(spec.name) == "utf8") {
    line->settings.utf8 = true;
    return true;
  }
  // An option without a letter that gets this far is switched on by the first letter of its name;
  // ext arrives at case 'e' this way.
  switch (spec.letter != 0 ? spec.letter : spec.name[0]) {
    case 'a': line->settings.ansi = true; break;
    case 'f': line->settings.force = true; break;
    case 'u': line->settings.update = true; break;
    case 'o':
      if (value.empty()) return *problem = "-o needs a file name", false;
      // Repeating -o with the same name is harmless and accepted; two different names are an
      // error, as only one could be honoured.
      if (line->has_output && line->output != value) {
        return *problem = "-o given twice", false;
      }
      line->has_output = true;
      line->output = value;
      break;
    case 'd':
      if (value.empty()) return *problem = "-d needs a folder name", false;
      // Unlike -o, a later -d simply replaces an earlier one.
      line->has_dir = true;
      line->dir = value;
      break;
    case 'r': line->recursive = true; break;
    case 'I':
      if (value.empty()) return *problem = "-I needs a folder name", false;
      // Each -I adds a folder, and the order in which they were given is kept.
      line->settings.include_folders.push_back(value);
      break;
    case 'e': {
      // A list such as "asc,msg" is the same as --ext asc --ext msg.
      std::size_t start = 0;
      // Each round takes the piece up to the next comma. For ".asc,msg" the first comma is at 4,
      // so the first piece is ".asc", stored as "asc"; the second starts at 5, finds no comma and
      // ends the loop.
      for (;;) {
        const std::size_t comma = value.find(',', start);
        std::string ext = value.substr(start, comma == std::string::npos ? std::string::npos
                                                                         : comma - start);
        if (!ext.empty() && ext[0] == '.') ext.erase(0, 1);
        // An empty piece is an error, so "asc,,msg", "asc," and a lone "." are refused. A slash is
        // refused because the extension becomes part of a file name and would lead into another
        // folder.
        if (ext.empty() || ext.find_first_of("/\\") != std::string::npos) {
          return *problem = "--ext needs an extension such as ans, not '" + value + "'", false;
        }
        bool known = false;
        // Duplicates are dropped whatever their letter case, and the first spelling stays. So
        // --ext ans,ANS counts as one extension, which also lets it pass the test for compile
        // below.
        for (const std::string& other : line->exts) known = known || SameLetters(other, ext);
        if (!known) line->exts.push_back(ext);
        if (comma == std::string::npos) break;
        start = comma + 1;
      }
      // Tested on the collected list and not on this value alone, so that two separate --ext
      // options are caught as well as one list. The conversion must already be set in the settings
      // when words are parsed.
      if (line->settings.conversion == Conversion::kCompile && line->exts.size() > 1) {
        return *problem = "compile writes one extension; --ext given as " + JoinedExts(line->exts, " and "),
               false;
      }
      break;
    }

    case 'q': line->quiet = true; break;
    case 'v': line->settings.verbose = true; break;
    case 'j': {
      char* end = nullptr;
      const unsigned long n = std::strtoul(value.c_str(), &end, 10);
      // Besides what --max-warnings refuses, 0 is an error here, since 0 in `jobs` stands for no
      // -j.
      if (value.empty() || *end != '\0' || value[0] == '-' || n == 0) {
        return *problem = "-j needs a number of jobs of at least 1, not '" + value + "'", false;
      }
      // The limit is applied before the value is narrowed to unsigned, so a huge number cannot
      // wrap round to a small one: 300 becomes 256, and so does a number that strtoul cuts off at
      // its maximum.
      line->jobs = static_cast<unsigned>(std::min<unsigned long>(n, kMaxJobs));
      break;
    }
    case 'h': line->help = true; break;
  }
  return true;
}

// Files and options may be mixed. Stops at the first error with *problem set; what was applied to
// *line up to then stays, so the caller must not use it after a failure.
bool ParseWords(Conversion conversion, const std::vector<std::string>& words,
                CommandLine* line, std::string* problem) {
  bool options_done = false;
  for (std::size_t i = 0; i < words.size(); ++i) {
    const std::string& word = words[i];
    // A word of fewer than two characters is a file, which makes "-" a name and not an option.
    // After "--" each word is a file, even one that starts with '-'.
    if (options_done || word.size() < 2 || word[0] != '-') {
      line->files.push_back(word);
      continue;
    }
    if (word == "--") {
      options_done = true;
      continue;
    }
    if (word[1] == '-') {
      // Only the first '=' separates, so a value may hold others. In "--ext=asc" it is at 5, and
      // the name is the 3 characters from position 2.
      const std::size_t equals = word.find('=');
      const std::string name = word.substr(2, equals == std::string::npos ? std::string::npos
                                                                          : equals - 2);
      const OptionSpec* spec = FindOption(conversion, 0, name);
      if (spec == nullptr) return *problem = "unknown option '--" + name + "'", false;
      std::string value;
      if (spec->value) {
        if (equals != std::string::npos) {
          // May be empty, as in "--dir="; Apply decides whether the option takes that.
          value = word.substr(equals + 1);
        } else if (i + 1 < words.size()) {
          // Takes the next word whatever it looks like, so that "--output -" names standard
          // output. Moving `i` also keeps the loop from reading the value again as a file.
          value = words[++i];
        } else {
          return *problem = "--" + name + " needs a value", false;
        }
      } else if (equals != std::string::npos) {
        // Refused and not ignored, so that "--force=no" does not switch on what it seems to switch
        // off.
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
        // In "-vj8" v is applied first, then j takes "8". In "-jv" the v is the value of j and is
        // refused as a number, so an option with a value has to be last in its cluster.
        if (k + 1 < word.size()) {
          value = word.substr(k + 1);
        } else if (i + 1 < words.size()) {
          value = words[++i];
        } else {
          return *problem = std::string("-") + word[k] + " needs a value", false;
        }
        // The rest of the word was used as the value, so the loop over the cluster must end after
        // this option is applied.
        k = word.size();
      }
      if (!Apply(*spec, value, line, problem)) return false;
    }
  }
  return true;
}

bool EndsWithExtension(const std::string& name, const std::string& ext) {
  // At least one character must stand before the dot, so a file named just ".ans" does not have
  // the extension ans. It also keeps the subtraction below from going under zero.
  if (name.size() <= ext.size() + 1) return false;
  // For "menu.ans" and "ans" this is 8 - 3 - 1 = 4, the place where the dot has to be.
  const std::size_t dot = name.size() - ext.size() - 1;
  if (name[dot] != '.') return false;
  return SameLetters(name.substr(dot + 1), ext);
}

bool EndsWithOneOf(const std::string& name, const std::vector<std::string>& exts) {
  for (const std::string& ext : exts) {
    if (EndsWithExtension(name, ext)) return true;
  }
  return false;
}

// Where the last extension of `name` starts (its dot), or npos; a leading dot is no
// extension.
std::size_t ExtensionDot(const std::string& name) {
  const std::size_t slash = name.find_last_of("/\\");
  // The dot must come after the start of the last path part. In "art.old/menu" that part starts at
  // 8 and the last dot is at 3, so it belongs to the folder and the file has no extension.
  const std::size_t base = slash == std::string::npos ? 0 : slash + 1;
  const std::size_t dot = name.rfind('.');
  return dot != std::string::npos && dot > base ? dot : std::string::npos;
}

// `name` with its last extension replaced by `ext`, in the letter case of the old one:
// upper case when the old one is all upper case (MMENU.ANS gives MMENU.SRC), lower case
// otherwise, so that a DOS board's names come back as they were.
std::string WithExtension(const std::string& name, const std::string& ext) {
  const std::size_t dot = ExtensionDot(name);
  bool upper = false;
  if (dot != std::string::npos) {
    bool lower = false;
    for (std::size_t i = dot + 1; i < name.size(); ++i) {
      const char c = name[i];
      upper = upper || (c >= 'A' && c <= 'Z');
      lower = lower || (c >= 'a' && c <= 'z');
    }
    // Needs at least one upper case letter and no lower case one: "ANS" counts as upper, while
    // "Ans" and "001" do not.
    upper = upper && !lower;
  }
  std::string cased = ext;
  // The letter case of `ext` itself is lost: --ext ASC for menu.src still gives menu.asc.
  for (char& c : cased) {
    if (upper && c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
    if (!upper && c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  }
  // A name without an extension gets one added: "menu" becomes "menu.ans".
  return (dot == std::string::npos ? name : name.substr(0, dot)) + "." + cased;
}

std::string BaseName(const std::string& name) {
  const std::size_t slash = name.find_last_of("/\\");
  return slash == std::string::npos ? name : name.substr(slash + 1);
}

// An empty folder must not add a slash, or a path relative to the top of a tree would become one
// from the root. Walk starts its relative paths from empty.
std::string Joined(const std::string& folder, const std::string& name) {
  if (folder.empty()) return name;
  if (folder.back() == '/') return folder + name;
  return folder + "/" + name;
}

// A file to convert, as found on the command line or in a folder.
struct Found {
  // The path to open, as typed or built from the folder that was typed; messages show it too.
  std::string name;
  std::string relative;  // its path below -d DIR
  // Not empty when the entry cannot be converted, with the reason. It still becomes a job, so that
  // its error takes its place in the order of the files.
  std::string refusal;
  SkipKind skipped = SkipKind::kNone;  // a file of a folder that -r does not take
};

// The files of a folder tree, sorted, in the order a reader of a listing expects:
// those with one of the extensions to convert, the others to count as skipped. Folders
// reached through links are not entered: a link may loop.
void Walk(const std::string& folder, const std::string& relative,
          const std::vector<std::string>& exts, std::vector<Found>* found) {
  // The error_code forms are used throughout, so that an unreadable folder becomes an entry with a
  // refusal and does not throw out of the whole run.
  std::error_code error;
  fs::directory_iterator it(folder, error);
  if (error) {
    found->push_back({folder, relative, "cannot read folder: " + error.message()});
    return;
  }
  struct Entry {
    std::string name;
    fs::file_type type;
    bool is_link;
    bool operator<(const Entry& other) const { return name < other.name; }
  };
  std::vector<Entry> entries;
  // increment() makes the iterator the end iterator when it fails, so the loop can finish with
  // `error` set; that is why it is tested again below.
  for (; it != fs::directory_iterator(); it.increment(error)) {
    if (error) break;
    // The kinds come with the listing; only a link needs a look at what it reaches.
    // (The entry's own tests use the listing's kind; its symlink_status() would ask the
    // system again for every file.)
    std::error_code kind_error;
    const bool is_link = it->is_symlink(kind_error);
    fs::file_type type = fs::file_type::symlink;
    if (!is_link) {
      type = it->is_directory(kind_error)      ? fs::file_type::directory
             : it->is_regular_file(kind_error) ? fs::file_type::regular
                                               : fs::file_type::unknown;
    }
    entries.push_back({it->path().filename().string(), type, is_link});
  }
  // A listing that broke off is reported as a whole, and the names read so far are dropped, so
  // that part of a folder is not mistaken for all of it.
  if (error) {
    found->push_back({folder, relative, "cannot read folder: " + error.message()});
    return;
  }
  // The system lists a folder in no set order; sorting makes the jobs, and with them the messages,
  // the same from run to run. A subfolder's files stand where its name sorts.
  std::sort(entries.begin(), entries.end());
  for (const auto& [name, type, is_link] : entries) {
    const std::string path = Joined(folder, name);
    const std::string below = Joined(relative, name);
    if (type == fs::file_type::directory) {
      Walk(path, below, exts, found);
      continue;
    }
    SkipKind skipped = SkipKind::kNone;
    if (is_link) {
      // A link is judged by what it reaches: one to a regular file is converted like a file if its
      // extension fits, others are skipped with their reason.
      const PathKind reached = KindOfPath(path);
      if (reached == PathKind::kDirectory) {
        skipped = SkipKind::kFolderLink;
      } else if (reached != PathKind::kFile) {
        skipped = SkipKind::kNotAFile;
      }
    } else if (type != fs::file_type::regular) {
      skipped = SkipKind::kNotAFile;
    }
    // The extension is tested last, so an entry that is no file is counted as such even when its
    // name fits.
    if (skipped == SkipKind::kNone && !EndsWithOneOf(name, exts)) {
      skipped = SkipKind::kOtherExtension;
    }
    found->push_back({path, below, "", skipped});
  }
}

// An input's name inside a message's parentheses.
std::string InParentheses(const std::string& input) {
  return input == kStandardStream ? std::string("standard input") : input;
}

// ".asc or .msg"
std::string ExtensionList(const std::vector<std::string>& exts) {
  std::vector<std::string> dotted;
  for (const std::string& ext : exts) dotted.push_back("." + ext);
  return JoinedExts(dotted, " or ");
}

// All that is decided before the threads start. The checks in MakePlan refer to jobs by their
// index, so the list must not be reordered once they begin.
struct Plan {
  std::vector<FileJob> jobs;
  // The sizes of the inputs that are regular files, as the total for the progress bar. Standard
  // input adds nothing, even when it is redirected from a file.
  std::uint64_t bytes = 0;
  // The outputs by identity when they exist, and by resolved path. RunJobs lends it to the jobs,
  // so the plan must outlive the threads.
  RunOutputs outputs;
  std::string input_exts;  // ".src", ".asc or .msg": what -r takes
};

// The entries of folders, by their names in lower case, each folder read once.
class FolderNames {
 public:
  // An entry of `path`'s folder whose name differs from `path`'s only in letter case,
  // when no entry has exactly its name; empty otherwise.
  std::string OtherCase(const std::string& path) {
    const fs::path p(path);
    const std::string folder = p.parent_path().string();
    const std::string name = p.filename().string();
    // The key is the folder as spelled in the path; two spellings of one folder are listed
    // separately, which costs a second reading but gives the same answer.
    auto found = folders_.find(folder);
    if (found == folders_.end()) {
      std::multimap<std::string, std::string> names;
      std::error_code error;
      // A plain file name has an empty parent path, which means the working folder. A folder that
      // cannot be listed, such as one still to be created, leaves `names` empty and so shows no
      // clash.
      fs::directory_iterator it(folder.empty() ? "." : folder, error);
      for (; !error && it != fs::directory_iterator(); it.increment(error)) {
        const std::string entry = it->path().filename().string();
        names.emplace(Lower(entry), entry);
      }
      found = folders_.emplace(folder, std::move(names)).first;
    }
    // Several entries can share one lower case key on a system that tells case apart, hence the
    // multimap and the range.
    const auto range = found->second.equal_range(Lower(name));
    std::string other;
    for (auto it = range.first; it != range.second; ++it) {
      // An exact match means that the output replaces a file under its own name, so there is no
      // clash even if other spellings exist. With MENU.ANS and menu.ans both present, asking for
      // menu.ans gives an empty answer.
      if (it->second == name) return std::string();
      if (other.empty()) other = it->second;
    }
    return other;
  }

 private:
  static std::string Lower(std::string text) {
    for (char& c : text) {
      if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    }
    return text;
  }
  // Filled on first use and not refreshed. MakePlan asks all its questions before it creates
  // folders or any job runs, so the listings do not show the run's own files.
  std::map<std::string, std::multimap<std::string, std::string>> folders_;
};

// Finds the files, names their outputs and refuses what would overwrite an input or
// write one output twice. False with *problem for a usage error.
bool MakePlan(Conversion conversion, const CommandLine& line, Plan* plan,
              std::string* problem) {
  const std::vector<std::string> default_ext{conversion == Conversion::kDecompile ? "ans"
                                                                                  : "src"};
  // For compile --ext names the output, so the inputs taken by -r stay .src files. For the other
  // commands it replaces the default list.
  const std::vector<std::string>& input_exts =
      conversion == Conversion::kCompile || line.exts.empty() ? default_ext : line.exts;
  const std::string output_ext = conversion != Conversion::kCompile ? "src"
                                 : line.exts.empty()                ? "ans"
                                                                    : line.exts[0];
  plan->input_exts = ExtensionList(input_exts);
  std::vector<Found> found;
  int standard_inputs = 0;
  // Counts the entries that are converted or refused, not those -r skips. So -o with -r works for
  // a folder that holds just one fitting file, whatever else lies in it.
  std::size_t taken = 0;
  for (const std::string& name : line.files) {
    if (name == kStandardStream) {
      ++standard_inputs;
      found.push_back({name, "", ""});
      ++taken;
      continue;
    }
    const PathKind kind = KindOfPath(name);
    if (kind == PathKind::kDirectory) {
      if (line.recursive) {
        // Marks where this folder's entries begin, so that only they are counted and not those of
        // earlier arguments.
        const std::size_t before = found.size();
        Walk(name, "", input_exts, &found);
        std::size_t converted = 0;
        for (std::size_t i = before; i < found.size(); ++i) {
          // A folder that could not be read also has an entry with kNone. It counts here, so its
          // own error stands and no "holds no" message is added to it.
          if (found[i].skipped == SkipKind::kNone) ++converted;
        }
        taken += converted;
        if (converted == 0) {
          found.push_back({name, "", "holds no " + plan->input_exts + " file"});
          ++taken;
        }
      } else {
        found.push_back({name, "", "is a directory (-r converts the files in it)"});
        ++taken;
      }
      continue;
    }
    // A name that is no folder becomes a job without a look at its extension, even when nothing
    // exists under it. Its path below -d is only the last part: art/menu.src goes to DIR/menu.ans.
    found.push_back({name, BaseName(name), ""});
    ++taken;
  }
  if (standard_inputs > 1) return *problem = "'-' given more than once", false;
  if (standard_inputs > 0 && line.has_dir) {
    return *problem = "standard input ('-') has no name to write under -d", false;
  }
  // Can only be judged now, after the folders have been expanded.
  if (line.has_output && taken > 1) {
    return *problem = "-o takes one input, not " + std::to_string(taken), false;
  }
  if (conversion != Conversion::kCheck && line.has_output && line.has_dir) {
    return *problem = "-o and -d cannot be used together", false;
  }

  FolderNames folder_names;
  for (const Found& f : found) {
    FileJob job;
    job.input = f.name;
    job.refusal = f.refusal;
    job.skipped = f.skipped;
    // vorn check writes nothing and skipped files are not converted, so their jobs keep an empty
    // output.
    if (conversion != Conversion::kCheck && f.skipped == SkipKind::kNone) {
      if (line.has_output) {
        job.output = line.output;
      } else if (f.name == kStandardStream) {
        job.output = kStandardStream;
      } else {
        // With -r art -d out, the file art/menus/MAIN.SRC has the relative path menus/MAIN.SRC and
        // goes to out/menus/MAIN.ANS. Without -d the output stands beside its input.
        job.output = line.has_dir ? Joined(line.dir, WithExtension(f.relative, output_ext))
                                  : WithExtension(f.name, output_ext);
        // A second file beside one that differs only in case is no DOS board's file, and
        // a system that ignores case would replace the other one under its old name.
        const std::string other = job.refusal.empty() ? folder_names.OtherCase(job.output)
                                                      : std::string();
        if (!other.empty()) {
          job.refusal = job.output + " would stand beside " + other +
                        ", a name that differs only in letter case; not written";
        }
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
    // A skipped file must not count as an input. Otherwise the menu.ans that -r passes over beside
    // menu.src would forbid replacing it, and no tree could be compiled in place twice.
    if (plan->jobs[i].skipped != SkipKind::kNone) continue;
    if (input == kStandardStream) {
      // Standard input redirected from a file is that file, under no name.
      if (StandardStreamIsFile(0, &identity)) {
        inputs.emplace(std::make_pair(identity.device, identity.index), i);
      }
    } else if (plan->jobs[i].refusal.empty() &&
               KindOfPath(input, &identity, nullptr, &size) == PathKind::kFile) {
      // emplace keeps the first job when one file is named twice or reached through two names; the
      // bytes are added each time, as each job reads the file.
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
  // Two groupings are needed: an output that does not exist yet has no identity and is known only
  // by its path, while one existing file can be reached under two paths, as with hard links.
  std::map<std::string, std::vector<std::size_t>> by_key;
  std::map<std::pair<std::uint64_t, std::uint64_t>, std::vector<std::size_t>> by_identity;
  for (std::size_t i = 0; i < plan->jobs.size(); ++i) {
    FileJob& job = plan->jobs[i];
    if (!job.refusal.empty() || job.skipped != SkipKind::kNone) continue;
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
    bool link = false;
    const PathKind kind = KindOfPath(job.output, &identity, nullptr, nullptr, &link);
    if (kind == PathKind::kOther) continue;  // a device or pipe: nothing is replaced
    if (kind != PathKind::kMissing) {
      const auto id = std::make_pair(identity.device, identity.index);
      const auto input = inputs.find(id);
      // Compared by identity and not by name, so an output that reaches an input through a link or
      // another spelling is refused too.
      if (input != inputs.end()) {
        const std::string& other = plan->jobs[input->second].input;
        if (input->second == i) {
          job.refusal = job.output + " is the input file; not replaced";
        } else {
          // The input is named only when it is spelled differently from the output, as the message
          // would otherwise say the same name twice.
          job.refusal = job.output + " is an input of this run" +
                        (other == job.output ? std::string() : " (" + InParentheses(other) + ")") +
                        "; not replaced";
        }
        continue;
      }
      by_identity[id].push_back(i);
      plan->outputs.identities.insert(id);
    }
    const std::string path = ResolvedPath(job.output, &folders, link);
    by_key[path].push_back(i);
    plan->outputs.paths.insert(path);
  }
  // Refuses every job of a group, not just the later ones, so that which picture survives does not
  // depend on the order of the files or the threads.
  const auto refuse_shared = [plan](const std::vector<std::size_t>& group) {
    if (group.size() < 2) return;
    for (const std::size_t i : group) {
      FileJob& job = plan->jobs[i];
      // Two jobs that write one existing file under one path are in both maps; the first refusal
      // stays.
      if (!job.refusal.empty()) continue;
      // Each job names another one of its group: for jobs 2, 5 and 7, job 2 names 5, while 5 and 7
      // name 2.
      const std::size_t other = group[0] == i ? group[1] : group[0];
      job.refusal = job.output + " would also be written for " +
                    ShownName(plan->jobs[other].input) + "; neither is written";
    }
  };
  for (const auto& entry : by_key) refuse_shared(entry.second);
  for (const auto& entry : by_identity) refuse_shared(entry.second);

  // The folders of -d, mirrored trees included. A folder that cannot be made is one
  // error, for all the outputs that would go there.
  if (line.has_dir) {
    std::map<std::string, std::string> made;  // folder, and why it could not be made
    for (FileJob& job : plan->jobs) {
      // Refused and skipped jobs are passed over first, so that no folder is created for outputs
      // that will not be written.
      if (!job.refusal.empty() || job.skipped != SkipKind::kNone) continue;
      const std::string folder = fs::path(job.output).parent_path().string();
      auto found = made.find(folder);
      if (found == made.end()) {
        std::error_code error;
        if (!folder.empty()) fs::create_directories(folder, error);
        // The attempt is remembered whether it succeeded or not; an empty text stands for success.
        // Thousands of files in one folder cost one call.
        found = made.emplace(folder, error ? error.message() : std::string()).first;
      }
      if (!found->second.empty()) {
        // Each job of the folder carries the same text. RunJobs uses the folder's name to print it
        // once.
        job.folder = folder;
        job.folder_error = "vorn: " + folder + ": cannot create folder: " + found->second +
                           "; its outputs are not written\n";
      }
    }
  }
  return true;
}

// What a run did, for its last line.
struct Tally {
  std::size_t converted = 0;
  std::size_t up_to_date = 0;
  std::size_t failed = 0;
  std::size_t not_written = 0;  // after their folder's error
  // Must have room for each value of SkipKind, which is used as the index.
  std::size_t skipped[4] = {};  // by SkipKind

  // Builds a line such as "vorn compile: 12 converted, 1 failed, 3 skipped by -r (2 not .src, 1
  // link to a folder)". The first count is given even when it is 0; the others appear only when
  // they are not.
  std::string Line(Conversion conversion, const std::string& input_exts) const {
    std::vector<std::string> parts;
    parts.push_back(std::to_string(converted) +
                    (conversion == Conversion::kCheck ? " checked" : " converted"));
    if (up_to_date > 0) parts.push_back(std::to_string(up_to_date) + " up to date");
    if (failed > 0) parts.push_back(std::to_string(failed) + " failed");
    if (not_written > 0) {
      parts.push_back(std::to_string(not_written) +
                      " more not written (their folder is named above)");
    }
    std::vector<std::string> why;
    // Leaves out kinds with no files, so the list in the parentheses has no zeros.
    const auto add = [&why](std::size_t n, const std::string& one, const std::string& many) {
      if (n > 0) why.push_back(std::to_string(n) + " " + (n == 1 ? one : many));
    };
    add(skipped[static_cast<int>(SkipKind::kOtherExtension)], "not " + input_exts,
        "not " + input_exts);
    add(skipped[static_cast<int>(SkipKind::kFolderLink)], "link to a folder",
        "links to folders");
    add(skipped[static_cast<int>(SkipKind::kNotAFile)], "not a regular file",
        "not regular files");
    std::size_t skipped_count = 0;
    for (const std::size_t n : skipped) skipped_count += n;
    if (skipped_count > 0) {
      std::string text = std::to_string(skipped_count) + " skipped by -r (";
      for (std::size_t i = 0; i < why.size(); ++i) text += (i > 0 ? ", " : "") + why[i];
      parts.push_back(text + ")");
    }
    std::string line = std::string("vorn ") + CommandName(conversion) + ": ";
    for (std::size_t i = 0; i < parts.size(); ++i) line += (i > 0 ? ", " : "") + parts[i];
    return line + "\n";
  }
};

// The wording for a single file with -v; the counts of Tally::Line have their own, with plurals.
std::string SkipReason(SkipKind kind, const std::string& input_exts) {
  switch (kind) {
    case SkipKind::kOtherExtension: return "not " + input_exts;
    case SkipKind::kFolderLink: return "a link to a folder, not entered";
    case SkipKind::kNotAFile: return "not a regular file";
    case SkipKind::kNone: break;
  }
  return "";
}

// Runs the jobs on `threads` threads. Each file's messages are printed as one block, in
// the order of the files, so that the output does not depend on the number of threads.
int RunJobs(Conversion conversion, const CommandLine& line, const Plan& plan) {
  const std::size_t count = plan.jobs.size();
  unsigned threads = line.jobs != 0 ? line.jobs : std::thread::hardware_concurrency();
  // hardware_concurrency() may return 0 when the number is not known.
  if (threads == 0) threads = 1;
  // More threads than jobs would find nothing to do: with 8 processors and 3 jobs, 3 are started.
  if (threads > count) threads = static_cast<unsigned>(count);
  // -j is already limited when it is parsed; this covers the number of processors.
  if (threads > kMaxJobs) threads = kMaxJobs;

  // vorn check shows every warning unless asked otherwise; the conversions keep the
  // classic compiler's limit, which suits a console.
  const std::size_t warning_limit =
      conversion == Conversion::kCheck ? line.max_warnings : kWarningLimit;
  // A copy, because the command line is const and the pointers set below lead to objects of this
  // run. They stay valid for the workers, which are joined before this function returns.
  ConvertSettings settings = line.settings;
  settings.outputs = &plan.outputs;
  // With -q no warning is printed, so no text is asked for.
  settings.warning_texts = line.quiet ? 0 : warning_limit;
  FolderFailures folder_failures;
  settings.folder_failures = &folder_failures;
  // Sized once, before the threads start: each job has its own slot, and the vector never moves
  // while workers fill it.
  std::vector<JobResult> results(count);
  // Marks the slots whose result is complete. It is set and read under the mutex, after the result
  // is stored, so the printing loop cannot take a half-written one.
  std::vector<char> done(count, 0);
  std::mutex mutex;
  std::condition_variable finished;
  std::atomic<std::size_t> next{0};
  std::atomic<std::uint64_t> bytes_read{0};
  std::size_t done_count = 0;  // of the files converted, not those -r skips

  const auto work = [&] {
    HoldCleanupSignals();
    for (;;) {
      // fetch_add returns the value before the addition, so no two threads get the same index.
      // Each thread ends when it draws a number past the last job.
      const std::size_t i = next.fetch_add(1);
      if (i >= count) return;
      // Runs without the lock, so that conversions go on side by side; only storing the result is
      // done one at a time.
      JobResult result = RunFileJob(plan.jobs[i], settings, &bytes_read);
      std::lock_guard<std::mutex> lock(mutex);
      results[i] = std::move(result);
      done[i] = 1;
      if (plan.jobs[i].skipped == SkipKind::kNone) ++done_count;
      // One call is enough, as only the printing thread waits.
      finished.notify_one();
    }
  };
  std::vector<std::thread> pool;
  for (unsigned t = 0; t < threads; ++t) pool.emplace_back(work);

  std::size_t counted_files = 0;
  // Files that -r skips are left out, to match done_count; otherwise the bar would never reach its
  // total.
  for (const FileJob& job : plan.jobs) counted_files += job.skipped == SkipKind::kNone;
  BatchProgress progress(StandardErrorIsTerminal() && !line.quiet,
                         std::string("vorn ") + CommandName(conversion), counted_files,
                         plan.bytes);
  bool failed = false;
  bool warned = false;
  // Both the number of jobs printed and the index of the next one, which is the job the loop waits
  // for.
  std::size_t printed = 0;
  std::size_t warnings_shown = 0;
  std::size_t warnings_not_shown = 0;
  std::set<std::string> folders_named;
  Tally tally;
  while (printed < count) {
    std::string text;
    std::size_t files_done;
    {
      std::unique_lock<std::mutex> lock(mutex);
      // Gives up after 100 ms even when nothing has finished, so that the bar moves with
      // bytes_read during a long file.
      finished.wait_for(lock, std::chrono::milliseconds(100),
                        [&] { return done[printed] != 0; });
      // Takes all results that are ready in a row. If jobs 0 and 2 are done and 1 is not, 0 is
      // printed and 2 waits in its slot until 1 is finished.
      while (printed < count && done[printed]) {
        // Moved out, so that the messages of a long run are freed as they are printed.
        const JobResult result = std::move(results[printed]);
        const FileJob& job = plan.jobs[printed];
        ++printed;
        if (job.skipped != SkipKind::kNone) {
          ++tally.skipped[static_cast<int>(job.skipped)];
          if (line.settings.verbose) {
            text += job.input + ": skipped (" + SkipReason(job.skipped, plan.input_exts) +
                    ")\n";
          }
          continue;
        }
        // Noted before the branch for folders, whose `continue` would otherwise keep those files
        // out of the exit status.
        failed = failed || !result.ok;
        warned = warned || result.warnings > 0;
        if (!result.folder.empty()) {
          // One error for a folder that takes no new files; the files after it that
          // would go there are only counted.
          if (!folders_named.insert(result.folder).second) {
            ++tally.not_written;
            continue;
          }
          text += result.folder_error;
        }
        if (result.up_to_date) {
          ++tally.up_to_date;
        } else if (result.ok) {
          ++tally.converted;
        } else {
          ++tally.failed;
        }
        for (const JobMessage& message : result.messages) {
          if (message.kind == JobMessage::kWarning) {
            if (line.quiet) continue;
            // The limit holds for the whole run and is applied in job order, so the warnings shown
            // do not depend on which thread finished first.
            if (warnings_shown >= warning_limit) {
              ++warnings_not_shown;
              continue;
            }
            ++warnings_shown;
          }
          text += message.line;
        }
        // A file's warnings past the run's limit came without their text.
        if (!line.quiet) warnings_not_shown += result.warnings_without_text;
      }
      // Read while the lock is still held, since workers change it.
      files_done = done_count;
    }
    // Printed after the lock is released, so that a slow terminal does not hold up the workers.
    // The text is empty when the wait ran out with nothing finished.
    progress.Print(text);
    progress.Update(files_done, bytes_read.load());
  }
  // All results are in by now; the workers only have to find that no index is left. The joins must
  // come before the locals they use go away.
  for (std::thread& thread : pool) thread.join();
  // Takes the bar away first, as the lines below are written straight to standard error.
  progress.Clear();
  if (warnings_not_shown > 0) {
    WriteStandardError("vorn: " + std::to_string(warnings_not_shown) +
                       " more warnings not shown" +
                       (conversion == Conversion::kCheck
                            ? std::string(" (--max-warnings)")
                            : std::string("; vorn check shows them all")) +
                       "\n");
  }
  // The counts: asked for with -v, and whenever files went without a message of their
  // own (those after a folder's error).
  if (line.settings.verbose || (!line.quiet && tally.not_written > 0)) {
    WriteStandardError(tally.Line(conversion, plan.input_exts));
  }
  if (failed) return 1;
  // Warnings matter only to vorn check. `warned` comes from the count in each result and not from
  // the lines printed.
  return conversion == Conversion::kCheck && warned ? 1 : 0;
}

int RunConversionCommand(Conversion conversion, const std::vector<std::string>& words) {
  CommandLine line;
  // Set before parsing, because Apply needs it to judge --ext.
  line.settings.conversion = conversion;
  std::string problem;
  if (!ParseWords(conversion, words, &line, &problem)) return UsageError(conversion, problem);
  // Comes before the checks of combinations, so that -h gives help even beside options that
  // exclude each other; a word that cannot be parsed is still an error.
  if (line.help) {
    const char* usage = conversion == Conversion::kCompile     ? kCompileUsage
                        : conversion == Conversion::kDecompile ? kDecompileUsage
                                                               : kCheckUsage;
    const char* help = conversion == Conversion::kCompile     ? kCompileHelp
                       : conversion == Conversion::kDecompile ? kDecompileHelp
                                                              : kCheckHelp;
    std::fputs(usage, stdout);
    std::fputs(help, stdout);
    // Output to a full disk or a closed pipe may fail only when the buffer is flushed, so that
    // result decides the status.
    return std::fflush(stdout) == 0 ? 0 : 1;
  }
  if (line.quiet && line.settings.verbose) return UsageError(conversion, "-q and -v exclude each other");
  if (line.settings.force && line.settings.update) {
    return UsageError(conversion, "-f and -u exclude each other");
  }
  if (line.files.empty()) return UsageError(conversion, "no input file");
  // Done once, before the plan is made and while there is only one thread.
  PrepareOutputFiles();
  Plan plan;
  if (!MakePlan(conversion, line, &plan, &problem)) return UsageError(conversion, problem);
  if (plan.jobs.empty()) return 0;
  return RunJobs(conversion, line, plan);
}

}  // namespace

// `words` holds only what follows the command's name, since the first word is already read as an
// option or a file. The result is the exit status of the program.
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
