// Warnings about a conversion's input: where each one is (file and line), what kind it
// is and what it says. A conversion reports to a Diagnostics object of its own, which
// passes the first few on to a sink (standard error, or a list for a check-only run)
// and counts the rest. Nothing here is shared between conversions, so several can run
// at once, each with its own object.
#ifndef VORN_DIAG_DIAGNOSTICS_H_
#define VORN_DIAG_DIAGNOSTICS_H_

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

#include "text/io_site.h"

namespace vorn {

// The name that stands for standard input where a file name would be.
constexpr std::string_view kStandardInputName = "(standard input)";

enum class WarningKind {
  kNearKeyword,        // a bracketed word that is no keyword but close to one
  kMalformedKeyword,   // a keyword with a bracket or parenthesis missing
  kIgnoredPart,        // a keyword read with part of what was written ignored or cut
  kDroppedInInclude,   // a bracketed word that vanishes from an include file
  kIncludeNotOpened,   // an include file that cannot be opened
  kBareLineFeeds,      // LF line ends and no CR: the file is one long line
  kByteOrderMark,      // a UTF-8 byte-order mark at the start of a file
  kTextAfterEnd,       // bytes after the Ctrl-Z that are no SAUCE record and no padding
  kUtf8Source,         // a UTF-8 source of box drawing read without --utf8
};

struct Warning {
  std::string file;  // as written: on the command line, in the directive, or
                     // kStandardInputName
  std::size_t line = 0;  // from 1, in that file
  WarningKind kind = WarningKind::kNearKeyword;
  std::string text;
};

// "NAME:LINE: warning: TEXT", control bytes shown in caret form (^[ for ESC).
std::string FormatWarning(const Warning& warning);

class WarningSink {
 public:
  virtual ~WarningSink() = default;
  virtual void Take(const Warning& warning) = 0;
};

// Keeps every warning it is given.
class WarningList : public WarningSink {
 public:
  void Take(const Warning& warning) override { warnings_.push_back(warning); }
  const std::vector<Warning>& warnings() const { return warnings_; }

 private:
  std::vector<Warning> warnings_;
};

constexpr std::size_t kWarningLimit = 50;

// One run's warnings: the first `limit` go to the sink, the rest are only counted.
class Diagnostics {
 public:
  explicit Diagnostics(WarningSink& sink, std::size_t limit = kWarningLimit)
      : sink_(sink), limit_(limit) {}

  void Report(std::string_view file, std::size_t line, WarningKind kind, std::string text);
  // Passes every warning of `kind` on, past the limit too (and counts it): a caller that
  // acts on those warnings sees them all.
  void PassAlways(WarningKind kind) {
    pass_always_ = true;
    always_kind_ = kind;
  }
  // Whether the next warning is passed on; when not, Count() is all it needs, and its
  // text need not be made.
  bool Shows() const { return reported_ < limit_; }
  void Count() { ++reported_; }
  std::size_t reported() const { return reported_; }
  std::size_t not_shown() const { return reported_ > limit_ ? reported_ - limit_ : 0; }
  // "PROGRAM: N more warnings not shown", or empty when every warning was shown.
  std::string NotShownLine(std::string_view program) const;

 private:
  WarningSink& sink_;
  std::size_t limit_;
  std::size_t reported_ = 0;
  bool pass_always_ = false;
  WarningKind always_kind_ = WarningKind::kNearKeyword;
};

// The texts of the warnings, so that every program words them alike. Keyword texts
// are given with their brackets ("[USERNAME]").
std::string NearKeywordText(std::string_view written, const std::vector<std::string>& meant,
                            std::string_view why = {});
// A keyword whose bracket has no partner: `written` is what stands in the line
// ("[USERNAME"), `missing` the bracket it lacks.
std::string UnpairedBracketText(std::string_view written, char missing,
                                const std::vector<std::string>& meant);
std::string IgnoredPartText(std::string_view written, std::string_view read_as,
                            const std::vector<std::string>& reasons);
std::string DroppedInIncludeText(std::string_view written, std::string_view why,
                                 const std::vector<std::string>& meant);
// `tried` is the other name looked for (empty for none); `reason` the system's.
std::string IncludeNotOpenedText(std::string_view name, std::string_view tried,
                                 std::string_view reason);
std::string BareLineFeedsText(std::string_view file);
std::string ByteOrderMarkText();
// `after_record`: the text follows a SAUCE record, which then no longer ends the file.
std::string TextAfterEndText(bool after_record);
// `example` is the first character of the kind --utf8 writes, as UTF-8, and `code` its
// number.
std::string Utf8SourceText(std::string_view example, unsigned code);

// "PROGRAM: cannot write 'out.ans': No space left on device"; an empty file name stands
// for the standard stream of the verb (standard input for reading, standard output
// otherwise). Control bytes of the name are shown in caret form.
std::string IoFailureLine(std::string_view program, IoVerb verb, std::string_view file,
                          std::string_view reason);

// A word of the command line where a switch may stand, which is none of them:
// "vorncom: warning: '-a' is not a switch (the switches are /a and /o); ignored".
std::string NotASwitchLine(std::string_view program, std::string_view word,
                           const std::vector<std::string>& switches);

}  // namespace vorn

#endif  // VORN_DIAG_DIAGNOSTICS_H_
