/*
 * Turns the words of a command line into one rendering of a display file and an exit status.
 * RunVorn has the words read into a ViewRequest and calls View, once for plain output or in a loop
 * for a live terminal. View fetches the bytes, compiling a source first, and goes through them
 * twice: a scan finds the size, the SAUCE record and the first Ctrl-Z, then a LineFeeder cuts the
 * shown part into lines that are parsed into a HostLayer over the ScreenModel. The finished grid
 * is then formatted for the chosen output. Messages are gathered in strings that the caller passes
 * in.
 */
#include "view/view_command.h"

#include <algorithm>
#include <cstring>
#include <memory>
#include <optional>

#include "compiler/compile_driver.h"
#include "cli/convert_job.h"
#include "text/output_files.h"
#include "compiler/include_reader.h"
#include "diag/diagnostics.h"
#include "parse/line_parser.h"
#include "shell/console.h"
#include "shell/console_out.h"
#include "text/os_file.h"
#include "text/cp437.h"
#include "view/terminal_view.h"

#ifndef VORN_VERSION_TEXT
// When the build passes no version, --version and the generator of the HTML page say unknown.
#define VORN_VERSION_TEXT "unknown"
#endif

namespace vorn {
namespace {

// The size of one read in ReadAll, ScanFile and the second pass in View, each of which allocates
// its buffer on the heap.
constexpr std::size_t kChunkSize = 64 * 1024;
constexpr char kProgram[] = "vorn";

// The ranges and defaults named here are plain text, and the option readers check their own
// numbers. A change to one, such as the 1 to 255 of --cols, has to be made in both places.
const char kUsage[] =
    "Usage: vorn view [OPTION]... FILE\n"
    "       vorn compile | decompile | check [OPTION]... FILE...  (vorn COMMAND --help)\n"
    "       vorn --help | --version\n"
    "\n"
    "Shows the screen that a caller's terminal (CTerm, SyncTERM's) shows when the host\n"
    "sends the display file FILE (a compiled file, or a source file with --source or a\n"
    "name that ends in .src). FILE - reads standard input.\n"
    "\n"
    "Output (one of):\n"
    "  (none)             on a terminal, the screen drawn in place as the host plays\n"
    "                     the file; else the same as --text\n"
    "  --text             the final screen as UTF-8 lines\n"
    "  --cells            per row, a line of glyphs and a line of attributes (hex),\n"
    "                     and one of RGB colours when 24-bit colours show\n"
    "  --info             the SAUCE record, the host's events and the codes filled in\n"
    "  --html OUT         an HTML page of the screen in the VGA font, written to the\n"
    "                     file OUT (- for standard output)\n"
    "  --png OUT          a PNG image of the screen in the VGA font, 8x16 pixels a\n"
    "                     cell, blinking cells lit, written to the file OUT (- for\n"
    "                     standard output when it is not a terminal)\n"
    "Page and image (with --html or --png):\n"
    "  --pause frames     a frame at each pause, wait, more prompt and clear screen,\n"
    "                     and the final screen (default: none, the final screen only);\n"
    "                     an image animates them (APNG) over the final screen\n"
    "  --max-frames N     at most N frames, 1 to 10000 (default 100)\n"
    "  --no-blink         blinking cells stay lit\n"
    "  --font FILE        the TrueType font the page embeds (default: Px_IBM_VGA8.ttf\n"
    "                     beside vorn, else from Debian's fonts-pc); not with --png\n"
    "  --cell-width N     8 (default) or 9 pixels a cell in the image, as the VGA's\n"
    "                     text mode draws (line-drawing glyphs join)\n"
    "Terminal (the default output on a terminal):\n"
    "  --pause MODE       interactive (default: stop at each pause, wait and more\n"
    "                     prompt until a key; q quits) or ignore (the final screen)\n"
    "  --wait-ms N        how long a wait holds, 0 to 600000 (default 1000)\n"
    "  --baud N           play the bytes at a modem's speed, 50 to 1000000\n"
    "  --colors DEPTH     16, 256 or truecolor (the exact PC shades); default 16, or\n"
    "                     truecolor where COLORTERM says so\n"
    "  --alt              draw in the alternate screen, left at the end by a key\n"
    "  --watch            draw again whenever the file or its includes change\n"
    "Screen:\n"
    "  --cols N           columns, 1 to 255, or sauce for the SAUCE width (default 80,\n"
    "                     as a caller's terminal, which does not read SAUCE)\n"
    "  --rows N           rows, 1 to 255, or 0 for a canvas that grows (default 25)\n"
    "  --ice              bright backgrounds instead of blink\n"
    "  --wrap MODE        immediate (default, as CTerm) or deferred (as a VT100)\n"
    "  --lf MODE          down (default: a bare LF keeps the column) or newline\n"
    "Caller:\n"
    "  --caller NAME      typical (default), wide, new or labels; or a file of\n"
    "                     KEYWORD=value lines\n"
    "  --set KEYWORD=VALUE  one field of the caller, over the profile\n"
    "Input:\n"
    "  --source           FILE is a source file, compiled with ANSI codes\n"
    "\n"
    "Exit status: 0 shown, 1 a problem with the input, 2 a usage error.\n"
    "Example: vorn view --caller wide --rows 0 menu.ans\n";

// Message("a.ans", "too big") gives "vorn: a.ans: too big" and a line end. FirstProblem relies on
// this prefix to strip it again.
std::string Message(const std::string& name, const std::string& text) {
  return std::string(kProgram) + ": " + name + ": " + text + "\n";
}

// For messages and the title of the session; opening a file uses the name as it was typed.
std::string DisplayName(const std::string& input) {
  return input == "-" ? std::string("standard input") : input;
}

// Title, comment and music bytes are in code page 437 while the output is UTF-8. The cast keeps
// bytes from 0x80 up from turning negative where char is signed.
std::string Cp437Text(std::string_view bytes) {
  std::string text;
  for (const char c : bytes) AppendGlyphUtf8(static_cast<std::uint8_t>(c), &text);
  return text;
}

// Setting bit 0x20 folds ASCII capitals to small letters, so menu.src and MENU.SRC both count as
// sources. A name shorter than four characters cannot match and is turned away before the substr.
bool EndsWithSrc(const std::string& name) {
  if (name.size() < 4) return false;
  const std::string end = name.substr(name.size() - 4);
  return end[0] == '.' && (end[1] | 0x20) == 's' && (end[2] | 0x20) == 'r' &&
         (end[3] | 0x20) == 'c';
}

// Reads a whole source into memory, refusing one past the limit.
int ReadAll(ByteSource& source, std::uint64_t limit, std::string* data, bool* too_large) {
  *too_large = false;
  std::unique_ptr<char[]> buffer(new char[kChunkSize]);
  for (;;) {
    std::size_t count = 0;
    const int error = source.Read(buffer.get(), kChunkSize, &count);
    if (error != 0) return error;
    if (count == 0) return 0;
    // Tested before the append, so the data does not grow past the limit, while a source of
    // exactly that many bytes passes. An oversized source still returns 0, so callers have to look
    // at both the result and *too_large.
    if (data->size() + count > limit) {
      *too_large = true;
      return 0;
    }
    data->append(buffer.get(), count);
  }
}

// The file's size, its last bytes and where the shown part ends: one pass over it.
struct FileScan {
  // While the scan runs, this is also the file offset at which the current chunk begins.
  std::uint64_t size = 0;
  // UINT64_MAX stands for no Ctrl-Z, so taking the smaller of this and the size gives the end of
  // the shown part in either case.
  std::uint64_t first_ctrl_z = UINT64_MAX;
  std::string tail;  // at most kSauceMaxTail bytes
  // The line-end bytes of the shown part (before the first Ctrl-Z).
  std::uint64_t crs = 0;
  std::uint64_t lfs = 0;
};

// A file whose every line ends with a bare LF: written on a system of LF line ends
// for a host that adds the CR, which this host does not.
bool EndsLinesWithBareLfs(const FileScan& scan) { return scan.crs == 0 && scan.lfs >= 2; }

constexpr char kBareLfNote[] =
    "every line ends with a bare LF: made for a host that adds a CR, which this host "
    "does not, so a caller sees each line start below the end of the last; "
    "--lf newline shows it as intended, and vorn compile --lf newline fixes the file";

int ScanFile(ByteSource& source, FileScan* scan, bool* too_large) {
  *too_large = false;
  std::unique_ptr<char[]> buffer(new char[kChunkSize]);
  for (;;) {
    std::size_t count = 0;
    const int error = source.Read(buffer.get(), kChunkSize, &count);
    if (error != 0) return error;
    if (count == 0) return 0;
    // Noted before the search, because the chunk that holds the first Ctrl-Z still has shown bytes
    // in front of it to count. Asking after the search would skip them.
    const bool before_ctrl_z = scan->first_ctrl_z == UINT64_MAX;
    if (scan->first_ctrl_z == UINT64_MAX) {
      const void* const found = std::memchr(buffer.get(), kCtrlZ, count);
      if (found != nullptr) {
        // The position in the chunk is turned into one in the file: with 65536 bytes already read
        // and a Ctrl-Z at index 10, this is 65546.
        scan->first_ctrl_z =
            scan->size + static_cast<std::uint64_t>(static_cast<const char*>(found) -
                                                    buffer.get());
      }
    }
    if (before_ctrl_z) {
      // The whole chunk, or the part before the Ctrl-Z; in the example above, 65546 - 65536 gives
      // back 10 bytes.
      const std::size_t shown =
          scan->first_ctrl_z == UINT64_MAX
              ? count
              : static_cast<std::size_t>(scan->first_ctrl_z - scan->size);
      scan->crs += static_cast<std::uint64_t>(std::count(buffer.get(), buffer.get() + shown, kCr));
      scan->lfs += static_cast<std::uint64_t>(std::count(buffer.get(), buffer.get() + shown, kLf));
    }
    scan->size += count;
    if (scan->size > kMaxViewInputBytes) {
      *too_large = true;
      return 0;
    }
    scan->tail.append(buffer.get(), count);
    // Trimming waits until the tail is past twice the limit, so that small reads do not move the
    // kept bytes each time. The last kSauceMaxTail bytes of what was read are there at any moment.
    if (scan->tail.size() > 2 * kSauceMaxTail) {
      scan->tail.erase(0, scan->tail.size() - kSauceMaxTail);
    }
  }
}

// CompileSource also searches the warnings for this text, to tell a refused empty name from a file
// that did not open. Both places have to use this one constant.
constexpr char kEmptyIncludeReason[] = "an include without a name would read the keyboard";

// The includes of a source shown in memory: looked for where `vorn compile` looks (in
// the folder of the source, then in the working folder) and opened as the compiler
// opens them, except that an include with an empty name, which would read the
// keyboard, is refused.
class ViewIncludes : public IncludeFiles {
 public:
  // The list may be null when nothing is being watched. Otherwise it belongs to the caller and has
  // to outlive this object, since Open adds to it.
  ViewIncludes(const std::string& source, std::vector<std::string>* opened)
      : opened_(opened) {
    // Standard input has no folder, so its includes are looked up only under the name as given.
    if (source != "-") folder_ = FolderOf(source);
  }
  TextReader* Open(const std::string& name) override {
    if (name.empty()) {
      // The flag stays set for the rest of the compile. CompileSource reads it at the end and
      // refuses the whole source, not just this include.
      empty_name_ = true;
      return nullptr;
    }
    std::vector<std::string> paths;
    // The two parts are joined without a separator, so the folder has to bring its own. An
    // absolute name is tried only as it stands.
    if (!folder_.empty() && !IsAbsolute(name)) paths.push_back(folder_ + name);
    paths.push_back(name);
    IncludeFailure first;
    for (std::size_t i = 0; i < paths.size(); ++i) {
      const std::string& path = paths[i];
      if (opened_ != nullptr) {
        // Watched under both names: one that is missing now may appear.
        opened_->push_back(path);
        const DosNameLookup dos = LookUpDosName(path);
        // The name from the DOS lookup is added only when it differs, so that the same path is not
        // listed twice for one attempt.
        if (dos.name != path) opened_->push_back(dos.name);
      }
      TextReader* const reader = files_.Open(path);
      if (reader != nullptr) return reader;
      // Taken right after the first failed Open, before a second attempt can replace it in files_.
      if (i == 0) first = files_.LastFailure();
    }
    // The place beside the source is the one to name.
    failure_ = first;
    return nullptr;
  }
  IncludeFailure LastFailure() const override {
    // An empty name does not reach files_ and leaves failure_ unset, so its reason comes from the
    // flag.
    if (empty_name_) return {kEmptyIncludeReason, {}};
    return failure_;
  }
  int Close() override { return files_.Close(); }

  bool empty_name() const { return empty_name_; }

 private:
  // No output file is written, so none is to be kept out.
  FileIncludes files_{FileIdentity{}};
  // Empty when the source is standard input.
  std::string folder_;
  IncludeFailure failure_;
  bool empty_name_ = false;
  std::vector<std::string>* opened_;
};

// Compiles a source held in memory with ANSI codes, as vorn compile -a does, with its
// warnings; what follows a Ctrl-Z (a SAUCE record) is kept after the last line, as the
// compiler copies it. A missing include is an input problem that still lets the screen
// show.
bool CompileSource(const std::string& input, const std::string& name,
                   const std::string& source, std::string* compiled, std::string* err,
                   bool* include_missing, std::vector<std::string>* included) {
  // The objects from here to diagnostics are declared ahead of state, which holds pointers to
  // them, so they live at least as long as it does.
  ViewIncludes includes(input, included);
  // Nothing here reads this console back; what the user gets to see of the compile comes from the
  // warnings.
  CapturedConsole console;
  WarningList warnings;
  Diagnostics diagnostics(warnings);
  CompilerState state;
  state.AnsiEnabled = true;
  // As vorn compile writes it.
  state.line_ends = LineEndRule::kCrLf;
  state.console = &console;
  state.includes = &includes;
  state.diagnostics = &diagnostics;
  state.source_name = name;
  // The compiled bytes end up in *compiled through this sink.
  TextWriter writer(std::make_unique<StringSink>(compiled));
  state.OutputFile = &writer;
  TextReader reader(std::make_unique<MemorySource>(source));
  // The source and the output are in memory: only an include can fail to read.
  const IoFailure failure = CompileFile(state, reader);
  // Closed before compiled->size() is looked at, so that nothing the writer might still hold is
  // left out of it.
  writer.Close();
  *include_missing = false;
  for (const Warning& warning : warnings.warnings()) {
    if (warning.kind == WarningKind::kIncludeNotOpened) {
      // A refused empty name gets a message of its own and does not count as a missing include: it
      // makes the function return false below, while a missing include still lets the screen be
      // drawn.
      if (warning.text.find(kEmptyIncludeReason) != std::string::npos) {
        *err += Message(warning.file + ":" + std::to_string(warning.line),
                        std::string(kEmptyIncludeReason) + "; refused");
        continue;
      }
      *include_missing = true;
    }
    *err += std::string(kProgram) + ": " + FormatWarning(warning) + "\n";
  }
  const std::string more = diagnostics.NotShownLine(kProgram);
  if (!more.empty()) *err += more + "\n";
  // Tested after the loop, so that the warnings are already in *err when the compile is refused.
  if (includes.empty_name()) return false;
  if (failure.failed()) {
    *err += Message(name, "an include could not be read: " + SystemErrorText(failure.error));
    return false;
  }
  // ReadAll limits the source, but includes can make the compiled text larger than it.
  if (compiled->size() > kMaxViewInputBytes) {
    *err += Message(name, "the compiled text is larger than 16 MiB");
    return false;
  }
  return true;
}

// At most three digits are taken, so the sum stays at 999 or less and cannot overflow. 080 gives
// 80, while an empty text, -5 and 1000 are refused. *value is written only on success.
bool ParseNumber(const std::string& text, int low, int high, int* value) {
  if (text.empty() || text.size() > 3) return false;
  int number = 0;
  for (const char c : text) {
    if (c < '0' || c > '9') return false;
    number = number * 10 + (c - '0');
  }
  if (number < low || number > high) return false;
  *value = number;
  return true;
}

// Reads the words after `view`; false with *usage set on a usage error.
bool ReadViewWords(const std::vector<std::string>& words, std::size_t first,
                   ViewRequest* request, bool* help, std::string* usage) {
  bool have_input = false;
  bool options_done = false;
  // Counts options, not distinct outputs, so --text given twice is refused as well.
  int outputs = 0;
  std::optional<std::string> bad_pause;
  for (std::size_t i = first; i < words.size(); ++i) {
    // A copy, because an option written with = is cut down to its name below.
    std::string word = words[i];
    // A lone -, a word of one character and an empty word are inputs rather than options, and so
    // is each word after --. That makes "-- -x.ans" open a file whose name begins with a dash.
    if (options_done || word == "-" || word.size() < 2 || word[0] != '-') {
      if (have_input) {
        *usage = "more than one input file ('" + request->input + "', '" + word + "')";
        return false;
      }
      request->input = word;
      have_input = true;
      continue;
    }
    if (word == "--") {
      options_done = true;
      continue;
    }
    std::string value;
    bool has_value = false;
    const std::size_t equals = word.find('=');
    // Cut at the first = only: --cols=132 becomes --cols and 132, and --set=NAME=Al becomes --set
    // and NAME=Al. File names holding = do not get this far.
    if (word.compare(0, 2, "--") == 0 && equals != std::string::npos) {
      value = word.substr(equals + 1);
      word = word.substr(0, equals);
      has_value = true;
    }
    // An attached value comes first, even an empty one as in --caller=. Otherwise the next word is
    // used up by moving i, whatever it looks like: in "--cols --rows" the text --rows becomes the
    // value, which ParseNumber then refuses.
    const auto take_value = [&](std::string* out) {
      if (has_value) {
        *out = value;
        return true;
      }
      if (i + 1 >= words.size()) {
        *usage = "option " + word + " needs a value";
        return false;
      }
      *out = words[++i];
      return true;
    };
    // Catches a value attached to a plain switch, such as --ice=1.
    const auto no_value = [&]() {
      if (!has_value) return true;
      *usage = "option " + word + " takes no value";
      return false;
    };
    // Help ends the reading at once, so mistakes in later words go unreported, while a mistake in
    // an earlier word has already returned false.
    if (word == "--help" || word == "-h") {
      *help = true;
      return true;
    } else if (word == "--text" || word == "--cells" || word == "--info") {
      if (!no_value()) return false;
      ++outputs;
      request->output = word == "--text"    ? ViewRequest::Output::kText
                        : word == "--cells" ? ViewRequest::Output::kCells
                                            : ViewRequest::Output::kInfo;
    } else if (word == "--ice" || word == "--source") {
      if (!no_value()) return false;
      (word == "--ice" ? request->screen.ice : request->source) = true;
    } else if (word == "--cols" || word == "--rows") {
      std::string text;
      if (!take_value(&text)) return false;
      const bool columns = word == "--cols";
      int number = 0;
      // Only --cols knows this word. The marker stored here is resolved in View once the record
      // has been read; View takes a number above 0 as a width that was typed, so the marker must
      // not be above 0.
      if (columns && text == "sauce") {
        request->columns = kSauceColumns;
      } else if (!ParseNumber(text, columns ? 1 : 0, columns ? kMaxColumns : kMaxRows, &number)) {
        *usage = word + " takes a number from " + (columns ? "1 to 255 or sauce" : "0 to 255") +
                 ", not '" + text + "'";
        return false;
      } else {
        (columns ? request->columns : request->screen.rows) = number;
      }
    } else if (word == "--wrap") {
      std::string text;
      if (!take_value(&text)) return false;
      if (text == "immediate") {
        request->screen.wrap = WrapMode::kImmediate;
      } else if (text == "deferred") {
        request->screen.wrap = WrapMode::kDeferred;
      } else {
        *usage = "--wrap takes immediate or deferred, not '" + text + "'";
        return false;
      }
    } else if (word == "--lf") {
      std::string text;
      if (!take_value(&text)) return false;
      if (text == "down") {
        request->screen.line_feed = LineFeedMode::kDown;
      } else if (text == "newline") {
        request->screen.line_feed = LineFeedMode::kNewLine;
      } else {
        *usage = "--lf takes down or newline, not '" + text + "'";
        return false;
      }
    } else if (word == "--caller") {
      if (!take_value(&request->caller)) return false;
      if (request->caller.empty()) {
        *usage = "--caller takes a profile name or a file name";
        return false;
      }
    } else if (word == "--set") {
      std::string text;
      if (!take_value(&text)) return false;
      // Only the form is tested here. Whether the keyword and value are accepted shows in
      // MakeCaller, when the profile they apply to exists.
      if (text.find('=') == std::string::npos) {
        *usage = "--set takes KEYWORD=value, not '" + text + "'";
        return false;
      }
      // Kept in the order typed, which is the order MakeCaller applies them in.
      request->settings.push_back(text);
    } else if (bool takes = false; IsTerminalOption(word, &takes)) {
      std::string text;
      if (takes ? !take_value(&text) : !no_value()) return false;
      if (!ReadTerminalOption(word, text, &request->terminal, usage)) return false;
    } else if (word == "--pause" && (has_value ? IsTerminalPause(value)
                                               : i + 1 < words.size() &&
                                                     IsTerminalPause(words[i + 1]))) {
      std::string text;
      if (!take_value(&text)) return false;
      if (!ReadTerminalOption(word, text, &request->terminal, usage)) return false;
    } else if (IsPngOption(word)) {
      std::string text;
      if (!take_value(&text)) return false;
      if (!ReadPngOption(word, text, &request->png, usage)) return false;
      if (word == "--png") {
        ++outputs;
        request->output = ViewRequest::Output::kPng;
      }
    } else if (bool takes_value = false; IsHtmlOption(word, &takes_value)) {
      std::string text;
      if (takes_value ? !take_value(&text) : !no_value()) return false;
      if (word == "--pause" && text != "frames" && text != "none") {
        // Whose values to name depends on whether a page is asked for, maybe later.
        bad_pause = text;
        // Reading goes on, so that a later --html or --png can still set the output that the
        // message depends on.
        continue;
      }
      if (!ReadHtmlOption(word, text, &request->html, usage)) return false;
      if (word == "--html") {
        ++outputs;
        request->output = ViewRequest::Output::kHtml;
      }
    } else {
      *usage = "unknown option '" + word + "'";
      return false;
    }
  }
  if (outputs > 1) {
    *usage = "give only one of --text, --cells, --info, --html and --png";
    return false;
  }
  // Checked once the output is final: "--pause slow --png x.png" is answered with frames or none,
  // and "--pause slow" alone with interactive or ignore.
  if (bad_pause.has_value()) {
    const bool frames = request->output == ViewRequest::Output::kHtml ||
                        request->output == ViewRequest::Output::kPng;
    *usage = frames ? "--pause takes frames or none, not '" + *bad_pause + "'"
                    : "--pause takes interactive or ignore (frames or none with --html or "
                      "--png), not '" + *bad_pause + "'";
    return false;
  }
  // The image takes the page's frames; only --font is the page's alone.
  if (request->output != ViewRequest::Output::kPng && !CheckHtmlRequest(request->html, usage)) {
    return false;
  }
  if (!CheckPngRequest(request->png, request->html, usage)) return false;
  if (request->terminal.options_given && request->output != ViewRequest::Output::kDefault) {
    *usage = "--pause interactive|ignore, --wait-ms, --baud, --colors, --alt and --watch "
             "shape the terminal view, not --text, --cells, --info, --html or --png";
    return false;
  }
  if (!have_input) {
    *usage = "no input file (use - for standard input)";
    return false;
  }
  if (request->terminal.watch && request->input == "-") {
    *usage = "--watch needs a file, not standard input";
    return false;
  }
  return true;
}

// Serves --info directly, and the HTML page through PageFacts. It only appends, so whatever *out
// already holds stays in front.
void AppendInfo(const ViewRequest& request, const CallerProfile& caller,
                const ViewResult& result, const ScreenModel& screen, std::string* out) {
  const SauceRecord& sauce = result.sauce;
  // A record can be absent and still have a problem, when something like one was found but not
  // accepted; the reason is then given under "none".
  if (!sauce.present) {
    *out += "SAUCE: none\n";
    if (!sauce.problem.empty()) *out += "  problem: a record " + sauce.problem + "\n";
  } else {
    *out += "SAUCE:\n";
    *out += "  title:  " + Cp437Text(sauce.title) + "\n";
    *out += "  author: " + Cp437Text(sauce.author) + "\n";
    *out += "  group:  " + Cp437Text(sauce.group) + "\n";
    *out += "  date:   " + Cp437Text(sauce.date) + "\n";
    // The number is printed as stored, followed by what became of it. The tests run from the
    // strongest reason down: a bad record, a data type without a width, what set the columns, then
    // the value itself. A width of 132 reads "sets the columns" with --cols sauce, and "not used"
    // without it.
    std::string width = std::to_string(sauce.info[0]);
    if (!sauce.problem.empty()) {
      width += " (not used: the record does not fit the file)";
    } else if (sauce.data_type != 1) {
      // In SAUCE, data type 1 is for character files, whose first info field is the width in
      // columns.
      width = "none (data type " + std::to_string(sauce.data_type) + ")";
    } else if (result.columns_from == 2) {
      // View sets columns_from to 2 for a number given with --cols and to 1 for the SAUCE width,
      // and leaves it alone when it falls back to 80.
      width += " (not used: --cols)";
    } else if (result.columns_from == 1) {
      width += " (sets the columns: --cols sauce)";
    } else if (sauce.width() < 1 || sauce.width() > kMaxColumns) {
      width += " (not used: outside 1 to 255)";
    } else if (sauce.width() == 80) {
      width += " (the caller's 80 columns)";
    } else {
      width += " (not used: a caller's terminal has 80 columns; --cols sauce takes it)";
    }
    *out += "  width:  " + width + "\n";
    std::string flags = std::to_string(sauce.flags);
    if (sauce.ice_colours()) flags += " (iCE colours)";
    *out += "  flags:  " + flags + "\n";
    if (!sauce.font.empty()) *out += "  font:   " + Cp437Text(sauce.font) + "\n";
    for (const std::string& comment : sauce.comments) {
      *out += "  comment: " + Cp437Text(comment) + "\n";
    }
    if (result.sauce_in_shown_bytes) {
      *out += "  no Ctrl-Z before the record: the caller sees it as text\n";
    }
    if (!sauce.problem.empty()) *out += "  problem: " + sauce.problem + "\n";
  }
  // The model counts rows and columns from 0 and the report from 1, so a cursor in the top left
  // corner prints as row 1 column 1.
  const ScreenGrid& grid = screen.grid();
  *out += "Screen: " + std::to_string(grid.columns) + " columns, " +
          std::to_string(grid.rows) + (request.screen.rows == 0 ? " rows (canvas)" : " rows") +
          ", cursor at row " + std::to_string(screen.cursor_row() + 1) + " column " +
          std::to_string(screen.cursor_column() + 1) +
          (screen.cursor_visible() ? "" : " (hidden)") + ", " +
          std::to_string(result.lines) + (result.lines == 1 ? " line\n" : " lines\n");
  for (const std::string& note : result.notes) *out += "Note: " + note + "\n";
  if (screen.dropped_rows() > 0) {
    *out += "  the canvas kept its last " + std::to_string(kMaxCanvasRows) + " rows; " +
            std::to_string(screen.dropped_rows()) + " scrolled away\n";
  }
  *out += "Host events: " + std::to_string(result.event_count) + "\n";
  for (const HostEvent& event : result.events) {
    *out += "  line " + std::to_string(event.line) + ": " + HostEventName(event.kind);
    if (event.kind == HostEventKind::kUnknownCode) {
      // In hex: the byte may be a blank, a control byte or a lone half of a glyph.
      static const char kHex[] = "0123456789ABCDEF";
      *out += event.lead == kControlF ? " ^F 0x" : " ^K 0x";
      *out += kHex[event.byte >> 4];
      *out += kHex[event.byte & 15];
      // Only visible ASCII is also shown as a character: 0x41 prints as 0x41 'A', while a blank,
      // 0x20, prints in hex alone.
      if (event.byte > 0x20 && event.byte < 0x7F) {
        *out += std::string(" '") + static_cast<char>(event.byte) + "'";
      }
    }
    *out += "\n";
  }
  // The list can hold fewer events than were counted, so the rest is given as a number: 250
  // counted and 100 listed print "... and 150 more".
  if (result.events.size() < result.event_count) {
    *out += "  ... and " + std::to_string(result.event_count - result.events.size()) +
            " more\n";
  }
  *out += "Music: " + std::to_string(screen.unseen(UnseenFamily::kSound)) + "\n";
  for (const MusicString& music : screen.music()) {
    *out += "  line " + std::to_string(music.line) + ": " + Cp437Text(music.text) +
            (music.text.size() >= MusicString::kMaxMusicText ? "..." : "") +
            (music.ended ? "\n" : " (cut short)\n");
  }
  if (screen.music().size() < static_cast<std::size_t>(screen.unseen(UnseenFamily::kSound))) {
    *out += "  ... and " +
            std::to_string(screen.unseen(UnseenFamily::kSound) -
                           static_cast<long long>(screen.music().size())) +
            " more\n";
  }
  std::string unseen;
  // Starts at 1, so family 0 gets no line under "Not drawn". The lines are gathered first, because
  // the heading says "none" when there are none.
  for (int family = 1; family < kUnseenFamilies; ++family) {
    const auto kind = static_cast<UnseenFamily>(family);
    if (screen.unseen(kind) == 0) continue;
    unseen += "  " + std::string(UnseenFamilyName(kind)) + ": " +
              std::to_string(screen.unseen(kind)) + "\n";
  }
  *out += "Not drawn:" +
          std::string(unseen.empty() ? " none\n" : "\n") + unseen;
  *out += "Codes filled (caller " + caller.name() + "): " +
          std::to_string(result.code_count) + "\n";
  for (const FilledCode& code : result.codes) {
    *out += "  line " + std::to_string(code.line) + ": [" + KeywordById(code.keyword).name +
            "] " + Cp437Text(caller.Value(code.keyword)) + "\n";
  }
  // The same rule as for the events: the count is complete even where the list is not.
  if (result.codes.size() < result.code_count) {
    *out += "  ... and " + std::to_string(result.code_count - result.codes.size()) +
            " more\n";
  }
}

// A built-in name wins over a file of the same name. The settings come last and so go over the
// profile. An unreadable or faulty caller file is an input problem, while a refused --set is a
// usage error.
bool MakeCaller(const ViewRequest& request, CallerProfile* caller, std::string* err,
                int* status) {
  if (!CallerProfile::BuiltIn(request.caller, caller)) {
    std::unique_ptr<ByteSource> source;
    int error = OpenFileForReading(request.caller, &source);
    std::string contents;
    bool too_large = false;
    // 1u << 20 is 1048576 bytes, the 1 MiB that the message names.
    if (error == 0) error = ReadAll(*source, 1u << 20, &contents, &too_large);
    if (error != 0 || too_large) {
      *err += Message(request.caller,
                      too_large ? std::string("a caller file is at most 1 MiB")
                                : "no such caller profile (typical, wide, new, labels) and "
                                  "no caller file: " + SystemErrorText(error));
      *status = kViewInputProblem;
      return false;
    }
    std::string why;
    if (!caller->ReadFile(request.caller, contents, &why)) {
      *err += std::string(kProgram) + ": " + why + "\n";
      *status = kViewInputProblem;
      return false;
    }
  }
  for (const std::string& setting : request.settings) {
    // Cut at the first =, so NAME=A=B sets NAME to A=B. ReadViewWords has already refused a
    // setting without one, so the position is valid here.
    const std::size_t equals = setting.find('=');
    std::string why;
    if (!caller->Set(std::string_view(setting).substr(0, equals),
                     std::string_view(setting).substr(equals + 1), &why)) {
      *err += std::string(kProgram) + " view: --set " + setting + ": " + why + "\n";
      *status = kViewUsage;
      return false;
    }
  }
  return true;
}

// A run of the file in the terminal view.
struct LiveRun {
  explicit LiveRun(TerminalSession& terminal) : session(terminal) {}
  // The session outlives the run: RunVorn makes a new LiveRun for each drawing and keeps one
  // session for them all.
  TerminalSession& session;
  // RunVorn puts the input file in first, and ViewIncludes adds each path it tries while a source
  // is compiled.
  std::vector<std::string> watched;  // the file and a source's includes
  // Stays false when View returns early, which tells RunVorn that the session's Finish has not
  // been called for this run.
  bool finished = false;  // the screen was shown to the end
  bool changed = false;   // and --watch saw a file change
  std::string notes;      // for standard error after the view
};

// The first message of a run, for the status line.
std::string FirstProblem(const std::string& err) {
  // "vorn: menu.src: too big" and any lines after it become "menu.src: too big". With no messages
  // the result is empty.
  std::string line = err.substr(0, err.find('\n'));
  const std::string prefix = std::string(kProgram) + ": ";
  if (line.compare(0, prefix.size(), prefix) == 0) line.erase(0, prefix.size());
  return line;
}

int View(const ViewRequest& request, bool output_is_terminal, std::string* out,
         std::string* err, LiveRun* live) {
  // A missing include or an unusable SAUCE record turns this into an input problem, yet the screen
  // is still drawn. The early returns below are the cases that give up on the screen.
  int status = kViewShown;
  CallerProfile caller;
  // Settled before the input is opened, so a wrong --set or caller file fails without anything
  // being read from standard input.
  if (!MakeCaller(request, &caller, err, &status)) return status;

  const std::string name = DisplayName(request.input);
  const bool is_source = request.source || EndsWithSrc(request.input);
  // Standard input, pipes and devices, and sources are held in memory (they are read
  // twice); files are read twice from the disk, so that their memory stays small.
  const bool regular_file =
      request.input != "-" && KindOfPath(request.input) == PathKind::kFile;
  std::string held;
  bool holding = false;
  ViewResult result;
  // Gives each pass a source of its own that begins at the first byte, either over the held bytes
  // or by opening the file again.
  const auto open = [&](std::unique_ptr<ByteSource>* source) -> int {
    if (holding) {
      *source = std::make_unique<MemorySource>(held);
      return 0;
    }
    return OpenFileForReading(request.input, source);
  };
  // A regular file that is a source comes this way too, because it has to be compiled before
  // either pass can read it.
  if (!regular_file || is_source) {
    std::unique_ptr<ByteSource> source;
    int error = 0;
    if (request.input == "-") {
      source = StandardInputSource();
    } else {
      error = OpenFileForReading(request.input, &source);
    }
    bool too_large = false;
    if (error == 0) error = ReadAll(*source, kMaxViewInputBytes, &held, &too_large);
    if (error != 0) {
      *err += Message(name, SystemErrorText(error));
      return kViewInputProblem;
    }
    if (too_large) {
      *err += Message(name, "larger than 16 MiB, which no display file is");
      return kViewInputProblem;
    }
    holding = true;
    if (is_source) {
      std::string compiled;
      bool include_missing = false;
      if (!CompileSource(request.input,
                         request.input == "-" ? std::string(kStandardInputName) : name, held,
                         &compiled, err, &include_missing,
                         live != nullptr ? &live->watched : nullptr)) {
        return kViewInputProblem;
      }
      // The screen is still worth showing without the include, so the run goes on and only its
      // exit status tells of the problem.
      if (include_missing) status = kViewInputProblem;
      // From here on held is the compiled text, so the scan and the second pass both see what the
      // host would send, not the source.
      held.swap(compiled);
    }
  }

  {
    std::unique_ptr<ByteSource> source;
    const int error = open(&source);
    if (error != 0) {
      *err += Message(name, SystemErrorText(error));
      return kViewInputProblem;
    }
    // The first pass finds the SAUCE record and the size.
    FileScan scan;
    bool too_large = false;
    const int read_error = ScanFile(*source, &scan, &too_large);
    if (read_error != 0) {
      *err += Message(name, SystemErrorText(read_error));
      return kViewInputProblem;
    }
    // ReadAll has already limited held bytes; for a file read straight from the disk this is the
    // first check of its size.
    if (too_large) {
      *err += Message(name, "larger than 16 MiB, which no display file is");
      return kViewInputProblem;
    }
    source->Close();
    // The tail alone does not tell where it lies in the file, so the size goes along; the record's
    // offset is compared with a file position below.
    result.sauce = ReadSauce(scan.tail, scan.size);
    // In a file of 5000 bytes with a Ctrl-Z at 4870, the caller sees 4870 bytes; without a Ctrl-Z,
    // all 5000.
    const std::uint64_t shown = std::min(scan.first_ctrl_z, scan.size);
    // With the record at 4871 and the Ctrl-Z just before it, 4870 > 4871 is false and the record
    // stays unseen. Without the Ctrl-Z, 5000 > 4871 is true and its bytes are drawn as text.
    result.sauce_in_shown_bytes = result.sauce.present && shown > result.sauce.offset;
    if (!result.sauce.problem.empty()) {
      result.warnings.push_back(result.sauce.present
                                    ? "SAUCE record not used: " + result.sauce.problem
                                    : "a SAUCE record " + result.sauce.problem + "; not used");
    }
    if (EndsLinesWithBareLfs(scan)) result.notes.push_back(kBareLfNote);
    // The request is const and may still hold the SAUCE marker, so the width is worked out in a
    // copy that the screen is built from.
    ViewRequest sized = request;
    const int sauce_width = result.sauce.width();
    // A typed number comes first, then a SAUCE width from 1 to 255 if it was asked for. Everything
    // else gets 80, including --cols sauce on a file whose record gives 0 or 300.
    if (request.columns > 0) {
      sized.screen.columns = request.columns;
      result.columns_from = 2;
    } else if (request.columns == kSauceColumns && sauce_width >= 1 &&
               sauce_width <= kMaxColumns) {
      sized.screen.columns = sauce_width;
      result.columns_from = 1;
    } else {
      sized.screen.columns = 80;
    }
    ScreenModel screen(sized.screen);
    const bool html = request.output == ViewRequest::Output::kHtml;
    const bool png = request.output == ViewRequest::Output::kPng;
    // The last argument is true for the two outputs that print AppendInfo's lists of events and
    // codes.
    HostLayer host(screen, caller, request.output == ViewRequest::Output::kInfo || html);
    std::unique_ptr<FrameRecorder> frames;
    // Frames are recorded as the bytes are fed, so the listener has to be in place before the
    // first Feed; the grid alone keeps only the final state.
    if ((html || png) && request.html.frames) {
      frames = std::make_unique<FrameRecorder>(screen.grid(), request.html.max_frames);
      host.set_listener(frames.get());
    }
    // The feeder drops what lies past the shown part itself, so the loop below can hand it the
    // whole file.
    LineFeeder feeder(host, shown);
    std::unique_ptr<TerminalSession::Player> player;
    // RunVorn passes live only for the default output, where no FrameRecorder was made, so this
    // listener does not displace one.
    if (live != nullptr) {
      player = std::make_unique<TerminalSession::Player>(live->session, screen, live->watched);
      host.set_listener(player.get());
      // Without a baud rate the feeder gets no pacer, and Line parses straight into the host.
      if (request.terminal.baud > 0) feeder.set_pacer(player.get());
    }
    std::unique_ptr<ByteSource> again;
    const int reopen_error = open(&again);
    if (reopen_error != 0) {
      *err += Message(name, SystemErrorText(reopen_error));
      return kViewInputProblem;
    }
    std::unique_ptr<char[]> buffer(new char[kChunkSize]);
    std::uint64_t read_bytes = 0;
    for (;;) {
      std::size_t count = 0;
      const int read_again = again->Read(buffer.get(), kChunkSize, &count);
      if (read_again != 0) {
        *err += Message(name, SystemErrorText(read_again));
        return kViewInputProblem;
      }
      if (count == 0) break;
      // Bytes past the Ctrl-Z count here as well, because the total is compared with the size of
      // the whole file.
      read_bytes += count;
      if (!feeder.Feed(buffer.get(), count)) {
        *err += Message(name, "line " + std::to_string(feeder.line_being_read()) +
                                  " is longer than 1 MiB, which no display file's is");
        return kViewInputProblem;
      }
    }
    again->Close();
    // A file that changed between the two readings would show a screen of neither.
    if (read_bytes != scan.size) {
      *err += Message(name, "the file changed while it was read");
      return kViewInputProblem;
    }
    // Hands over a last line that had no CR. It has to run before the counts and lists are copied,
    // or they would lack that line.
    feeder.Finish();
    result.lines = feeder.lines();
    result.events = host.events();
    result.codes = host.codes();
    result.event_count = host.event_count();
    result.code_count = host.code_count();

    // Added before the switch, because the live view's Finish takes the first message in *err for
    // its status line.
    for (const std::string& warning : result.warnings) *err += Message(name, warning);
    // On a terminal the notes come after the view, below it; they are no problem
    // of the run for the status line.
    if (live != nullptr) {
      for (const std::string& note : result.notes) live->notes += Message(name, "note: " + note);
    }
    if (!result.warnings.empty()) status = kViewInputProblem;

    switch (request.output) {
      case ViewRequest::Output::kDefault:
        // The live view has drawn on the terminal itself, so *out gets nothing. Without one the
        // screen goes out as text, with colours only on a terminal whose environment allows them.
        if (live != nullptr) {
          live->finished = true;
          live->changed = live->session.Finish(screen, live->watched, FirstProblem(*err));
          break;
        }
        *out += ScreenText(screen.grid(), output_is_terminal && EnvironmentAllowsColours(),
                           request.screen.ice);
        break;
      case ViewRequest::Output::kText:
        *out += ScreenText(screen.grid(), false, request.screen.ice);
        break;
      case ViewRequest::Output::kCells:
        *out += ScreenCells(screen.grid());
        break;
      case ViewRequest::Output::kInfo:
        AppendInfo(request, caller, result, screen, out);
        break;
      case ViewRequest::Output::kHtml: {
        PageFacts facts;
        // A record with a problem may hold nonsense, so title and author are taken only from one
        // that fits the file.
        if (result.sauce.present && result.sauce.problem.empty()) {
          facts.title = Cp437Text(result.sauce.title);
          facts.author = Cp437Text(result.sauce.author);
        }
        facts.input = request.input;
        // The page carries the same report that --info prints, which is why the host keeps its
        // lists for this output too.
        AppendInfo(request, caller, result, screen, &facts.info);
        facts.generator = std::string(kProgram) + " " + VORN_VERSION_TEXT;
        facts.ice = request.screen.ice;
        const int written =
            WriteHtmlView(request.html, facts, screen.grid(), frames.get(),
                          DefaultFontPlaces(), std::string(kProgram) + ": ", out, err);
        if (written != 0) status = kViewInputProblem;
        break;
      }
      // The image gets the title, author and input name but not the report, so AppendInfo is not
      // called.
      case ViewRequest::Output::kPng: {
        PageFacts facts;
        if (result.sauce.present && result.sauce.problem.empty()) {
          facts.title = Cp437Text(result.sauce.title);
          facts.author = Cp437Text(result.sauce.author);
        }
        facts.input = request.input;
        facts.ice = request.screen.ice;
        if (WritePngView(request.png, facts, screen.grid(), frames.get(),
                         std::string(kProgram) + ": ", out, err) != 0) {
          status = kViewInputProblem;
        }
        break;
      }
    }
  }
  return status;
}

}  // namespace

// Cuts the stream at each CR and swallows one LF right after it; a bare LF stays in the line for
// the parser. "ab", CR, LF, "cd" calls Line with ab and leaves cd in spill_ for the next chunk or
// Finish. False means a line passed kMaxViewLineBytes.
bool LineFeeder::Feed(const char* data, std::size_t size) {
  std::size_t pos = 0;
  // With 100 bytes to show and 90 consumed, a chunk of 64 is cut to 10 and later chunks to 0.
  // consumed_ thus does not pass shown_, and the subtraction cannot wrap.
  if (consumed_ + size > shown_) size = static_cast<std::size_t>(shown_ - consumed_);
  consumed_ += size;
  // The previous chunk ended in a CR. If this one opens with the LF of that pair, the LF is
  // skipped, or it would begin the next line as a bare one.
  if (pending_lf_ && pos < size) {
    pending_lf_ = false;
    if (data[pos] == kLf) ++pos;
  }
  while (pos < size) {
    const void* const found = std::memchr(data + pos, kCr, size - pos);
    if (found == nullptr) {
      // Checked before the append, so an endless line cannot grow the buffer past the limit.
      if (spill_.size() + (size - pos) > kMaxViewLineBytes) return false;
      spill_.append(data + pos, size - pos);
      return true;
    }
    const std::size_t cr = static_cast<std::size_t>(static_cast<const char*>(found) - data);
    // A line that lies whole in the chunk goes on as a view of it, without a copy; only a line
    // begun in an earlier chunk passes through spill_.
    if (spill_.empty()) {
      Line(std::string_view(data + pos, cr - pos), true);
    } else {
      if (spill_.size() + (cr - pos) > kMaxViewLineBytes) return false;
      spill_.append(data + pos, cr - pos);
      Line(spill_, true);
      // Cleared only after Line returns, because the view passed to it points into spill_.
      spill_.clear();
    }
    pos = cr + 1;
    if (pos < size) {
      if (data[pos] == kLf) ++pos;
    } else {
      // The CR was the last byte here, so whether an LF follows is known only with the next chunk.
      pending_lf_ = true;
    }
  }
  return true;
}

// A file that ends with a line end leaves spill_ empty and gets no extra line. Text left over is
// parsed as not ended, so the host makes no line end that the file does not have.
void LineFeeder::Finish() {
  if (!spill_.empty()) Line(spill_, false);
  spill_.clear();
}

void LineFeeder::Line(std::string_view line, bool ended) {
  // The number is set before the parse, so that what the host records while parsing falls under
  // this line.
  host_.StartLine(++line_);
  if (pacer_ == nullptr) {
    ParseLine(line, host_);
    if (ended) host_.EndLine();
    return;
  }
  // Wraps the host so that what the parser sends also passes the pacer.
  PacedHost paced(host_, *pacer_);
  ParseLine(line, paced);
  if (ended) {
    host_.EndLine();
    // The line end goes to the host directly, around the wrapper, so its two bytes, CR and LF, are
    // reported to the pacer by hand.
    pacer_->Sent(2);
  }
}

// Rows are cut at their last visible cell and blank rows at the bottom are left out. The rows A,
// blank, B, blank give A, an empty line and B; a blank screen gives an empty string.
std::string ScreenText(const ScreenGrid& grid, bool colours, bool ice) {
  std::string text;
  std::string line;
  std::size_t blank_lines = 0;
  for (int row = 0; row < grid.rows; ++row) {
    const Cell* const cells = &grid.At(row, 0);
    int end = grid.columns;
    // A blank cut at the end of a line is a space in the default colours (or, without
    // colours, any space).
    while (end > 0 && (cells[end - 1].glyph == ' ' || cells[end - 1].glyph == 0) &&
           (!colours || Background(cells[end - 1].attribute) == 0)) {
      --end;
    }
    line.clear();
    // -1 equals no attribute byte, so the first cell of each row writes its colours.
    int shown = -1;
    for (int column = 0; column < end; ++column) {
      const std::uint8_t attribute = cells[column].attribute;
      if (colours && attribute != shown) {
        // With ice the blink bit means a bright background: background 1 on a blinking cell
        // becomes 9. Without ice it stays 1 and the cell gets the blink code 5.
        const int background = Background(attribute) | (ice && Blinks(attribute) ? 8 : 0);
        // Each change starts from a reset, because otherwise the blink of an earlier cell would
        // carry on.
        line += "\x1b[0";
        if (!ice && Blinks(attribute)) line += ";5";
        line += "m";
        line += SgrForPcColour(Foreground(attribute), false);
        line += SgrForPcColour(background, true);
        shown = attribute;
      }
      AppendGlyphUtf8(cells[column].glyph, &line);
    }
    // Reset before the line end, so that a background does not run on into the rest of the
    // terminal's row.
    if (colours && shown >= 0) line += "\x1b[0m";
    // Blank rows are only counted here and written once a later row has something to show, which
    // is what drops those at the bottom.
    if (line.empty()) {
      ++blank_lines;
      continue;
    }
    text.append(blank_lines, '\n');
    blank_lines = 0;
    text += line;
    text += '\n';
  }
  return text;
}

// Nothing is trimmed, so positions can be computed: each cell has two hex digits in the attribute
// line and twelve in the colour line. With 80 columns these lines are 160 and 960 digits long, and
// attribute 0x1F prints as 1F.
std::string ScreenCells(const ScreenGrid& grid) {
  static const char kHex[] = "0123456789ABCDEF";
  // Writes six digits, two for each channel with the high half first: red 255, green 128, blue 0
  // gives FF8000.
  const auto hex = [&](const PaletteColour& rgb, std::string* out) {
    for (const int channel : {rgb.red, rgb.green, rgb.blue}) {
      *out += kHex[channel >> 4];
      *out += kHex[channel & 15];
    }
  };
  // A screen that shows colours its attributes do not hold gets a third line per row.
  const bool true_colours = grid.HasTrueColours();
  std::string text;
  for (int row = 0; row < grid.rows; ++row) {
    const Cell* const cells = &grid.At(row, 0);
    for (int column = 0; column < grid.columns; ++column) {
      AppendGlyphUtf8(cells[column].glyph, &text);
    }
    text += '\n';
    for (int column = 0; column < grid.columns; ++column) {
      text += kHex[cells[column].attribute >> 4];
      text += kHex[cells[column].attribute & 15];
    }
    text += '\n';
    if (!true_colours) continue;
    for (int column = 0; column < grid.columns; ++column) {
      // The foreground comes first, then the background, both as they show on the screen rather
      // than as the attribute says.
      const CellColours shown = grid.Shown(cells[column]);
      hex(shown.foreground, &text);
      hex(shown.background, &text);
    }
    text += '\n';
  }
  return text;
}

// words begins with the command, without the program's name. The result is the exit status; the
// caller has to print *out and *err itself.
int RunVorn(const std::vector<std::string>& words, bool output_is_terminal,
            std::string* out, std::string* err) {
  const std::string try_help = "Try 'vorn --help'.\n";
  if (words.empty()) {
    *err += std::string("vorn: no command given\n") + kUsage;
    return kViewUsage;
  }
  const std::string& command = words[0];
  if (command == "--help" || command == "-h" || command == "help") {
    *out += kUsage;
    return kViewShown;
  }
  if (command == "--version") {
    *out += std::string(kProgram) + " " + VORN_VERSION_TEXT + "\n";
    return kViewShown;
  }
  if (command != "view") {
    *err += "vorn: unknown command '" + command + "'\n" + try_help;
    return kViewUsage;
  }
  ViewRequest request;
  bool help = false;
  std::string usage;
  // Reading starts at 1 to pass over the command. A usage error found before --help wins over it
  // and ends with the usage status.
  if (!ReadViewWords(words, 1, &request, &help, &usage)) {
    *err += "vorn view: " + usage + "\n" + try_help;
    return kViewUsage;
  }
  if (help) {
    *out += kUsage;
    return kViewShown;
  }
  // Tested here because ReadViewWords does not know where standard output leads.
  if (request.output == ViewRequest::Output::kPng && request.png.output == "-" &&
      output_is_terminal) {
    *err += "vorn view: --png - writes the image to standard output, which is a terminal "
            "here; redirect it or name a file\n" + try_help;
    return kViewUsage;
  }
  const bool live_view = request.output == ViewRequest::Output::kDefault &&
                         output_is_terminal && !TerminalIsDumb();
  if (!live_view) {
    // Without a live view the file is drawn once and the run ends, so --watch is refused rather
    // than silently ignored.
    if (request.terminal.watch) {
      *err += "vorn view: --watch needs standard output on a terminal (not TERM=dumb)\n" +
              try_help;
      return kViewUsage;
    }
    return View(request, output_is_terminal, out, err, nullptr);
  }
  // One session spans every run of the loop, so a redraw after a change goes to the terminal that
  // is already open.
  TerminalSession session(request.terminal, request.screen.ice, DisplayName(request.input));
  std::string why;
  if (!session.Open(&why)) {
    *err += std::string(kProgram) + ": " + why + "\n";
    return kViewInputProblem;
  }
  int status = kViewShown;
  for (;;) {
    // New for each run, so the flags and the list of watched files start over; a changed source
    // may name other includes.
    LiveRun live(session);
    session.BeginRun();
    // Standard input is not a path that could be watched.
    if (request.input != "-") live.watched.push_back(request.input);
    // Kept apart from *err, so that the messages of a run that is drawn again are dropped and do
    // not pile up.
    std::string run_err;
    // What follows depends on how far this run got. If it was finished, Finish has already
    // reported whether a file changed. If it stopped early, a change already seen starts the next
    // run, and otherwise the session waits for one with the first problem in its status line.
    status = View(request, true, out, &run_err, &live);
    // A run that a change cut short (at a pause, say) is followed at once by the next.
    const bool again =
        request.terminal.watch && !session.quit() &&
        (live.finished ? live.changed
                       : session.changed() ||
                             session.WaitForChange(live.watched, FirstProblem(run_err)));
    // Only the last run's messages and notes are passed on.
    if (!again) {
      *err += run_err + live.notes;
      break;
    }
  }
  // Closed before the return, so the caller prints the messages in *err after the view has ended.
  session.Close();
  return status;
}

}  // namespace vorn
