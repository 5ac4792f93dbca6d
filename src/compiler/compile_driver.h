// The compiler's conversion loop and the state its parts hand their work through.
#ifndef VORN_COMPILER_COMPILE_DRIVER_H_
#define VORN_COMPILER_COMPILE_DRIVER_H_

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "diag/diagnostics.h"
#include "text/console_out.h"
#include "text/line_file.h"

namespace vorn {

constexpr std::size_t kNoPos = std::string::npos;

// A source line and how much of it is compiled: the scanner takes pieces off its front.
struct SourceText {
  std::string text;
  std::size_t pos = 0;

  bool empty() const { return pos >= text.size(); }
  std::string_view rest() const { return std::string_view(text).substr(pos); }
  void Clear() {
    text.clear();
    pos = 0;
  }
};

// Why an include file could not be opened.
struct IncludeFailure {
  std::string reason;  // the system's words, or why the file is refused
  std::string tried;   // another name that was looked for, if any
};

// Include files by name; at most one is open at a time.
class IncludeFiles {
 public:
  virtual ~IncludeFiles() = default;
  // The reader of the named file, or nullptr when it cannot be opened. The empty name
  // stands for standard input.
  virtual TextReader* Open(const std::string& name) = 0;
  // Why the last Open gave nullptr.
  virtual IncludeFailure LastFailure() const { return {"not found", {}}; }
  // Closes the file that Open returned. Returns 0 or an error number.
  virtual int Close() = 0;
};

// What the warnings made of a token outside include files, remembered by its text: a
// source repeats its tokens, and the review of one that cannot warn, or whose warning
// is only counted past the limit, then costs a lookup (see ReviewToken).
struct ReviewedToken {
  static constexpr std::size_t kCapacity = 30;
  char text[kCapacity];
  std::uint8_t size = 0xFF;  // none yet
  std::uint8_t outcomes = 0;  // two bits each, without and with ESC before the "["
};

struct CompilerState;
bool TranslateToken(CompilerState& state, std::string_view token, std::string& TokenCode);

struct CompilerState {
  SourceText SourceRest;     // what is left of the current main-file line
  SourceText IncludeLine;    // the include line being compiled
  std::string OutputLine;    // the compiled text of the output line being built
  std::string TokenCode;     // code text built for the last token (or a test translator's)
  std::string IncludeName;   // file name of the last INCLUDE directive
  std::size_t OpenPos = kNoPos;   // bracket positions in the remainder (0-based)
  std::size_t ClosePos = kNoPos;
  bool IncludePending = false;
  bool AnsiEnabled = false;
  // How the source and its include files end their lines, and whether the output's last
  // line gets a line end it did not have: the classic program's rule unless set.
  LineEndRule line_ends = LineEndRule::kCr;
  // OutputLine before this position is merged for good; merging resumes here.
  std::size_t merge_resume = 0;

  TextWriter* OutputFile = nullptr;
  ConsoleOut* console = nullptr;
  IncludeFiles* includes = nullptr;

  // Warnings about the source go here; without it the source is not looked at for them.
  Diagnostics* diagnostics = nullptr;
  std::string source_name;      // the main file, as named
  std::string_view where_file;  // where the text being compiled comes from
  // The line, as an editor counts them (every LF ends one), where the text being
  // compiled starts; a warning at where_pos of where_text is that many LFs further on.
  std::size_t where_line = 0;
  std::string_view where_text;
  std::size_t where_pos = 0;
  std::size_t standard_input_lines = 0;  // passed by includes of standard input so far
  // Set by the translator for a token it did not take as a plain keyword, which the
  // warnings then look at more closely.
  bool review_token = false;
  // Near keywords of the words looked up so far: a source repeats its words.
  std::unordered_map<std::string, std::vector<std::string>> near_keywords;
  // The reviews of tokens so far; false reviews every token in full, for the tests
  // that hold the two to the same warnings.
  std::vector<ReviewedToken> reviewed_tokens;
  bool remember_reviews = true;
  // Whether the source is read a line at a time rather than by the buffer's whole lines,
  // for the tests that hold the two to the same bytes and warnings.
  bool line_at_a_time = false;
  // Whether the colours of a main-file line are merged as its pieces are written rather
  // than by a pass over the written line, for the tests that hold the two to the same
  // bytes.
  bool merge_at_write = true;
  // What the scanner hands each token to; a test can put a translator of its own here.
  bool (*translate)(CompilerState&, std::string_view, std::string&) = TranslateToken;
};

// Compiles InputFile to its end into state.OutputFile, with the progress dots on the
// console. Stops at the first failed read or write and returns it; the state holds all
// a conversion needs, so conversions can run side by side.
IoFailure CompileFile(CompilerState& state, TextReader& InputFile);

// Writes OutputLine as a line of the output file, with its line end unless
// `line_end` is false, and empties it.
IoFailure WriteOutputLine(CompilerState& state, IoSite site, bool line_end = true);

}  // namespace vorn

#endif  // VORN_COMPILER_COMPILE_DRIVER_H_
