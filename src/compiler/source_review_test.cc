/*
 * Runs small sources held in memory through CompileFile and compares the text of the warnings, the
 * count of those past the limit and the compiled bytes with what is expected. Compile builds a
 * fresh CompilerState for each run, so nothing remembered about one source reaches the next. The
 * tests that follow cover the exact wording, the line numbers, text that must stay quiet,
 * unchanged output, the warning limit and remembered against full reviews. The last one checks
 * SameBytes directly, since the lookup of a remembered review rests on it.
 */
#include "compiler/source_review.h"

#include <cstring>
#include <map>
#include <memory>
#include <iterator>
#include <random>
#include <string>

#include "compiler/compile_driver.h"
#include "diag/diagnostics.h"
#include "gtest/gtest.h"
#include "text/console_out.h"
#include "text/fast_bytes.h"
#include "text/line_file.h"

namespace vorn {
namespace {

// A macro rather than a constant, so that it joins with the string literals beside it. As a
// literal of its own it also ends the hex escape, which would otherwise take in a hex digit that
// follows.
#define ESC "\x1b"

// Include files from memory; a name that is not there fails with the reason given.
class MemoryIncludes : public IncludeFiles {
 public:
  explicit MemoryIncludes(std::map<std::string, std::string> files)
      : files_(std::move(files)) {}

  // Hands out the one reader file_, so a second Open replaces what the first returned. That is
  // enough here because an INCLUDE within an include file is dropped, not opened. A null result
  // marks a name that is not in the map.
  TextReader* Open(const std::string& name) override {
    const auto found = files_.find(name);
    if (found == files_.end()) return nullptr;
    file_.Open(std::make_unique<MemorySource>(found->second));
    return &file_;
  }
  // The same answer whatever name was asked for, which is why the expected warnings say
  // 'tried/name' for 'gone' and for 'Parts\\Missing.src' alike.
  IncludeFailure LastFailure() const override {
    return {"No such file or directory", "tried/" + std::string("name")};
  }
  int Close() override { return 0; }

 private:
  std::map<std::string, std::string> files_;
  TextReader file_;
};

// What one run of Compile leaves to be checked, held by value so that it outlives the compiler
// state and the writer.
struct Compiled {
  std::string output;
  std::string warnings;  // one formatted warning a line
  // Warnings that were counted but not listed because the limit had been reached; they leave no
  // text in `warnings`.
  std::size_t not_shown = 0;
};

// Compiles `source` once and collects the results. `review` attaches the diagnostics, `files` are
// the include files by name, `limit` is the number of warnings listed before the rest are only
// counted, and `remember_reviews` set to false sends each token through the full review.
Compiled Compile(const std::string& source, bool review, bool ansi = true,
            std::map<std::string, std::string> files = {}, std::size_t limit = kWarningLimit,
            LineEndRule rule = LineEndRule::kCr, bool remember_reviews = true) {
  // Declared before the writer, whose sink keeps a pointer to run.output.
  Compiled run;
  MemoryIncludes includes(std::move(files));
  TextWriter output(std::make_unique<StringSink>(&run.output));
  CapturedConsole console;
  WarningList list;
  Diagnostics diagnostics(list, limit);
  CompilerState state;
  state.AnsiEnabled = ansi;
  state.OutputFile = &output;
  state.console = &console;
  state.includes = &includes;
  // This name stands at the front of each warning about the main source, so the expected texts
  // below depend on it.
  state.source_name = "menu.src";
  state.line_ends = rule;
  state.remember_reviews = remember_reviews;
  // Without a review the list is never attached to the state, so `warnings` stays empty and only
  // the output is of use.
  if (review) state.diagnostics = &diagnostics;
  TextReader input(std::make_unique<MemorySource>(source));
  // Holds for sources with a missing include as well: that is a warning, and the compilation must
  // still succeed.
  EXPECT_FALSE(CompileFile(state, input).failed());
  // The writer is closed before the result is returned, so that run.output is complete when a test
  // compares it.
  EXPECT_EQ(0, output.Close());
  for (const Warning& warning : list.warnings()) run.warnings += FormatWarning(warning) + "\n";
  run.not_shown = diagnostics.not_shown();
  return run;
}

// The include files of the table below.
std::map<std::string, std::string> Files() {
  // "inc" mixes keywords with words that are dropped, on two lines, to show that each warning
  // names its own line. "lf" and "bom" carry one file-wide fault each. "plain" holds [Quit], which
  // is quiet in a main source but reported in an include file, and "clean" gives no warning at
  // all.
  return {{"inc", "[Q]uit [PAUSE] [HELLO]\r\n[]x[INCLUDE g] [USRNAME][RED]\r\n"},
          {"lf", "one\ntwo\n"},
          {"bom", "\xEF\xBB\xBFtext\r\n"},
          {"plain", "[Quit] [CLS]\r\n"},
          {"clean", "[CLS] text\r\n"}};
}

// The place of a warning on the first line of the main source. Rows that expect another file or
// line spell the place out.
#define W "menu.src:1: warning: "

// The whole warning text is compared, so a surplus warning fails a row just as a missing one does.
TEST(SourceReview, WarnsExactly) {
  // Token length decides some rows. "RED X" has 5 characters, so it is looked up whole, is not
  // found and gets a hint; "Home page" has 9, more than a name can hold, so its first word is
  // looked up and found, and the rest is reported as ignored. In "GOTOXY(1,2,3)" the second comma
  // is skipped while the second number is being read, which joins 2 and 3 into 23.
  const struct {
    const char* source;
    // In the order of reporting, each warning ended by a line feed, as Compile joins them.
    const char* warnings;
  } kCases[] = {
      // Close to a keyword: written in capitals, or with an argument list.
      {"[USRNAME]", W "[USRNAME] is not a keyword and is copied as written; did you mean "
                      "[USERNAME]?\n"},
      {"[CLRSRC]", W "[CLRSRC] is not a keyword and is copied as written; did you mean "
                     "[CLRSCN]?\n"},
      {"[usrname(5)]", W "[usrname(5)] is not a keyword and is copied as written; did you "
                         "mean [USERNAME(5)]?\n"},
      {"[GOTOXI(5,10)]", W "[GOTOXI(5,10)] is not a keyword and is copied as written; did "
                           "you mean [GOTOXY(5,10)]?\n"},
      {"[USERNAMES]", W "[USERNAMES] is not a keyword and is copied as written; did you "
                        "mean [USERNAME]?\n"},
      {"[BLUEK]", W "[BLUEK] is not a keyword and is copied as written; did you mean "
                    "[BLUE] or [BLUEBK]?\n"},
      {"[INCLUD menu.inc]", W "[INCLUD menu.inc] is not a keyword and is copied as written; "
                              "did you mean [INCLUDE menu.inc]?\n"},
      {"[RED X]", W "[RED X] is not a keyword and is copied as written (in a bracket of up "
                    "to 8 characters, a keyword stands alone); did you mean [RED]?\n"},
      {"[ RED]", W "[ RED] is not a keyword and is copied as written (a keyword has no "
                   "spaces around it); did you mean [RED]?\n"},
      {"[ PAUSE now]", W "[ PAUSE now] is not a keyword and is copied as written (a keyword "
                         "has no space in front of it); did you mean [PAUSE]?\n"},
      // Malformed brackets and parentheses.
      {"[GOTOXY(5,10]", W "[GOTOXY(5,10] is not a keyword and is copied as written (its "
                          "argument list has no ')'); did you mean [GOTOXY(5,10)]?\n"},
      {"[UP(5)X]", W "[UP(5)X] is not a keyword and is copied as written (text after the "
                     "argument list becomes part of the name); did you mean [UP(5)]?\n"},
      {"Hello [USERNAME", W "'[USERNAME' has no closing ']' and is copied as written; did "
                            "you mean [USERNAME]?\n"},
      {"[USERNAME [RED]", W "'[USERNAME' has no closing ']' and is copied as written; did "
                            "you mean [USERNAME]?\n"},
      {"at [GOTOXY(5,10", W "'[GOTOXY(5,10' has no closing ']' and is copied as written; "
                            "did you mean [GOTOXY(5,10)]?\n"},
      {"x USERNAME] y", W "'USERNAME]' has no opening '[' and is copied as written; did you "
                          "mean [USERNAME]?\n"},
      {"UP(5)] [RED]", W "'UP(5)]' has no opening '[' and is copied as written; did you "
                         "mean [UP(5)]?\n"},
      // Keywords with parts that are ignored or cut.
      {"[Home page]", W "[Home page] is read as [HOME]: the words after 'Home' are "
                        "ignored\n"},
      {"[PAUSE now please]", W "[PAUSE now please] is read as [PAUSE]: the words after "
                               "'PAUSE' are ignored\n"},
      {"[UP(1234)]", W "[UP(1234)] is read as [UP(123)]: a number has at most 3 digits\n"},
      {"[UP(-5)]", W "[UP(-5)] is read as [UP(5)]: the sign '-' is ignored\n"},
      {"[GOTOXY(+1,-2)]", W "[GOTOXY(+1,-2)] is read as [GOTOXY(1,2)]: the signs '+' and "
                            "'-' are ignored\n"},
      {"[LEFT(5x.)]", W "[LEFT(5x.)] is read as [LEFT(5)]: 'x' and '.' are ignored\n"},
      {"[GOTOXY(1,2,3)]", W "[GOTOXY(1,2,3)] is read as [GOTOXY(1,23)]: GOTOXY takes two "
                            "numbers; a third is joined to the second\n"},
      {"[RED(5)]", W "[RED(5)] is read as [RED]: RED takes no numbers\n"},
      {"[UP(1,2)]", W "[UP(1,2)] is read as [UP(1)]: UP takes one number; the second is "
                      "ignored\n"},
      {"[INCLUDE clean(1)]", W "[INCLUDE clean(1)] is read as [INCLUDE clean]: the part in "
                               "parentheses is removed from the file name\n"},
      {"[INCLUDE clean extra]", W "[INCLUDE clean extra] is read as [INCLUDE clean]: the "
                                  "words after the file name are ignored\n"},
      // Every word an include file drops, where it is, by name.
      {"[INCLUDE inc]",
       "inc:1: warning: [Q] is dropped: in an include file, a bracketed word that is not a "
       "keyword is removed\n"
       "inc:1: warning: [HELLO] is dropped: in an include file, a bracketed word that is not "
       "a keyword is removed; did you mean [YELLOW]?\n"
       "inc:2: warning: [] is dropped: in an include file, a bracketed word that is not a "
       "keyword is removed\n"
       "inc:2: warning: [INCLUDE g] is dropped: an include file cannot include another\n"
       "inc:2: warning: [USRNAME] is dropped: in an include file, a bracketed word that is "
       "not a keyword is removed; did you mean [USERNAME]?\n"},
      {"[INCLUDE plain]",
       "plain:1: warning: [Quit] is dropped: in an include file, a bracketed word that is "
       "not a keyword is removed\n"},
      // An include that cannot be opened: the name as written, the other name tried
      // and the reason, at the directive.
      {"\r\nA[INCLUDE Parts\\Missing.src]B",
       "menu.src:2: warning: cannot open include file 'Parts\\Missing.src' (also tried "
       "'tried/name'): No such file or directory\n"},
      // File-wide faults, once per file.
      {"one\ntwo\n[RED]\n", W "the lines end in LF without CR, so the whole file is read as "
                              "one line; convert it to CR LF line ends, for example with: "
                              "unix2dos menu.src\n"},
      {"\xEF\xBB\xBF[RED]\r\n", W "the file starts with a UTF-8 byte-order mark, which is "
                                  "copied as three characters; save the file without it\n"},
      {"[INCLUDE lf]\r\n[INCLUDE bom]\r\n",
       "lf:1: warning: the lines end in LF without CR, so the whole file is read as one "
       "line; convert it to CR LF line ends, for example with: unix2dos lf\n"
       "bom:1: warning: the file starts with a UTF-8 byte-order mark, which is copied as "
       "three characters; save the file without it\n"},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.source);
    EXPECT_EQ(c.warnings, Compile(c.source, true, true, Files()).warnings);
  }
}

TEST(SourceReview, CountsLinesAsAnEditorDoes) {
  // Starts after the place, so that each row can put its own file and line in front.
  const char* const kNear = " warning: [USRNAME] is not a keyword and is copied as written; "
                            "did you mean [USERNAME]?\n";
  // Ends before the file name, which each row adds because the suggested command names the file at
  // fault.
  const char* const kLf = " warning: the lines end in LF without CR, so the whole file is "
                          "read as one line; convert it to CR LF line ends, for example "
                          "with: unix2dos ";
  const std::string nine_lines = "1\n2\n3\n4\n5\n6\n7\n8\n9\n";
  const struct {
    std::string source;
    std::string warnings;
  } kCases[] = {
      // LF line ends: one line for the compiler, ten for the editor.
      {nine_lines + "[USRNAME]\n",
       std::string("menu.src:1:") + kLf + "menu.src\n" + "menu.src:10:" + kNear},
      // A bare CR ends no line in an editor.
      {"a\rb\r[USRNAME]\r\n", std::string("menu.src:1:") + kNear},
      {"a\r\nb\n\r\n[USRNAME] x\r\nUSERNAME]",
       std::string("menu.src:4:") + kNear +
           "menu.src:5: warning: 'USERNAME]' has no opening '[' and is copied as written; "
           "did you mean [USERNAME]?\n"},
      // Two warnings on one line with an LF between them.
      {"[USRNAME]\n[USRNAME]\r\n", std::string("menu.src:1:") + kNear + "menu.src:2:" + kNear},
      // In include files, and a missing include at its directive.
      {"x\r\n\r\n[INCLUDE lf10]",
       std::string("lf10:1:") + kLf + "lf10\n" +
           "lf10:10: warning: [USRNAME] is dropped: in an include file, a bracketed word "
           "that is not a keyword is removed; did you mean [USERNAME]?\n"},
      {"a\nb\n[INCLUDE gone] [INCLUDE lf10]\n",
       std::string("menu.src:1:") + kLf + "menu.src\n" +
           "menu.src:3: warning: cannot open include file 'gone' (also tried 'tried/name'): "
           "No such file or directory\n" + "lf10:1:" + kLf + "lf10\n" +
           "lf10:10: warning: [USRNAME] is dropped: in an include file, a bracketed word "
           "that is not a keyword is removed; did you mean [USERNAME]?\n"},
      {"a\r\n[INCLUDE lf10]\nb\n[INCLUDE gone]\r\n",
       "lf10:1:" + std::string(kLf) + "lf10\n" +
           "lf10:10: warning: [USRNAME] is dropped: in an include file, a bracketed word "
           "that is not a keyword is removed; did you mean [USERNAME]?\n"
           "menu.src:4: warning: cannot open include file 'gone' (also tried 'tried/name'): "
           "No such file or directory\n"},
  };
  std::map<std::string, std::string> files = Files();
  files["lf10"] = nine_lines + "[USRNAME]";
  for (const auto& c : kCases) {
    // The two rules divide the source into different lines, for instance at a bare CR, yet the
    // reported numbers must be the same.
    for (const LineEndRule rule : {LineEndRule::kCr, LineEndRule::kCrLf}) {
      SCOPED_TRACE(c.source + (rule == LineEndRule::kCr ? " by CR" : " by CR LF"));
      EXPECT_EQ(c.warnings, Compile(c.source, true, true, files, kWarningLimit, rule).warnings);
    }
  }
}

TEST(SourceReview, LeavesOrdinaryTextAlone) {
  // Each row stays quiet for its own reason. [Quit] is not in capitals and has no argument list;
  // [UK] is in capitals but near no keyword; the long USERNAMEXXX word exceeds the length at which
  // near names are sought; the space in "gotoxy(5, 10)" is skipped without counting as a dropped
  // character; and [USRNAME] after an ESC gets no hint. In the last two rows the first line does
  // end in a CR, so its line feed is not taken for a wrong line end.
  const char* const kQuiet[] = {
      "[Quit] [Back] [Call] [Hi] [Q] [1] [Press any key] [x] [P]revious [UK] [OK]",
      "[Q]uit [N]ext [A]bout (Y/N) [y/n] [Enter] [ESC] [F1] [ALT-X] [-] [*] [+] [!]",
      "[RED][GOTOXY(5,10)][gotoxy(5, 10)][UP][UP(3)][PAUSE][USERNAME][pause][Red]",
      "[INCLUDE clean][include   clean   ]",
      "a[b [c] d] [ ] [] [[RED]] ]] [[ x]y[z",
      "[USERNAMEXXXXXXXXXXXXXXXXXXXXXXXXXXXXXXXXXXXXXXX] [WAITING] [ALL CAPS HEADING]",
      // Brackets of escape sequences typed into the source.
      ESC "[A" ESC "[?7h" ESC "[0;1;33;44;5m" ESC "[2J " ESC "[HOME] " ESC "[USRNAME]",
      // Lines end in CR LF, a bare LF inside a line is text.
      "one\ntwo\r\nthree\r\n",
      "x\ny\r",
  };
  for (const char* source : kQuiet) {
    SCOPED_TRACE(source);
    EXPECT_EQ("", Compile(source, true, true, Files()).warnings);
  }
}

// Compiles each source with and without the diagnostics and requires equal bytes, with ANSI off
// and on.
TEST(SourceReview, ChangesNoOutputByte) {
  const char* const kSources[] = {
      "[USRNAME] [Home page] [UP(-5)] [GOTOXY(5,10] [USERNAME\r\n[INCLUDE inc]x\r\n",
      "[INCLUDE inc]\r\n[INCLUDE missing] [RED(5)][HIGH]\r\n",
      "\xEF\xBB\xBFone\ntwo",
  };
  for (const char* source : kSources) {
    for (const bool ansi : {false, true}) {
      SCOPED_TRACE(source);
      const Compiled reviewed = Compile(source, true, ansi, Files());
      // Shows that the review had something to say. Without this, equal outputs could come from a
      // source that was never reviewed in earnest.
      EXPECT_NE("", reviewed.warnings);
      EXPECT_EQ(Compile(source, false, ansi, Files()).output, reviewed.output);
    }
  }
}

TEST(SourceReview, CountsWarningsPastTheLimit) {
  std::string source;
  for (int line = 0; line < 7; ++line) source += "[USRNAME] [CLRSRC]\r\n";
  const Compiled run = Compile(source, true, true, {}, 5);
  EXPECT_EQ(9u, run.not_shown);
  EXPECT_EQ(
      "menu.src:1: warning: [USRNAME] is not a keyword and is copied as written; did you "
      "mean [USERNAME]?\n",
      run.warnings.substr(0, run.warnings.find('\n') + 1));
  EXPECT_EQ(0u, run.warnings.find("menu.src:1:"));
  EXPECT_NE(std::string::npos, run.warnings.find("menu.src:3:"));
  EXPECT_EQ(std::string::npos, run.warnings.find("menu.src:4:"));
}

// The remembered reviews of repeated tokens give the warnings, the counts past the
// limit and the output of a review of every token in full: tokens that warn and tokens
// that do not, after an ESC and not, in include files and the main file, with the limit
// reached at once, within a line, or not at all.
TEST(SourceReview, RememberedReviewsWarnAsFullOnes) {
  // The lone brackets and the ESC join with whatever piece comes next to them, which gives nested,
  // unpaired and escaped brackets that the list does not spell out. The line end is listed twice
  // to make it more frequent.
  const char* const kPieces[] = {
      "[HELLO]", "[x]", "[]", "[USERNAME please]", "[not a keyword]", "[RED]", "[red]",
      "[USRNAME]", "[UP(5)]", "[RED(5)]", "[GOTOXY(1,2,3)]", "[UP(-5)]", "[PAUSE x]",
      "[INCLUDE inc]", "[INCLUDE missing]", "[include plain]", ESC, "text ", "[", "]",
      "[USERNAME", "PAUSE]", "\r\n", "\r\n", "[CLRSRC]", "[Home page]", "[HOME]",
      "[A VERY LONG TOKEN OF MORE THAN THIRTY BYTES]", "[GOTOXY(5,10]"};
  // A fixed seed gives the same sources on each run, so a failure can be repeated. The numbers are
  // reduced with % because the results of the standard distributions differ between libraries.
  std::mt19937 random(29);
  for (int round = 0; round < 300; ++round) {
    std::string source;
    // From 1 to 60 pieces. Reviews are remembered only within one compilation, so a source has to
    // be long enough for its tokens to repeat.
    const int pieces = 1 + static_cast<int>(random() % 60);
    for (int i = 0; i < pieces; ++i) source += kPieces[random() % std::size(kPieces)];
    // With 0 a remembered warning is only ever counted. With 3 the same token can be listed at
    // first and counted later, so a remembered outcome must still lead to a full review while
    // warnings are shown.
    for (const std::size_t limit : {std::size_t{0}, std::size_t{3}, kWarningLimit}) {
      // PrintToString writes control bytes as escapes, which keeps the ESC and the line ends
      // readable in a failure message.
      SCOPED_TRACE(testing::PrintToString(source) + " limit " + std::to_string(limit));
      const bool ansi = round % 2 == 0;
      // The trailing false turns the remembering off, which makes this run the reference for the
      // next one.
      const Compiled full =
          Compile(source, true, ansi, Files(), limit, LineEndRule::kCr, false);
      const Compiled remembered = Compile(source, true, ansi, Files(), limit);
      EXPECT_EQ(full.warnings, remembered.warnings);
      // Past the limit a wrong remembered outcome changes no text, only this count.
      EXPECT_EQ(full.not_shown, remembered.not_shown);
      EXPECT_EQ(full.output, remembered.output);
    }
  }
}

// The remembered reviews find a token's slot by comparing its bytes: the same answer
// as memcmp for every size, with the two texts differing in each byte or in none.
TEST(SameBytes, AgreesWithMemcmp) {
  std::mt19937 random(31);
  // Starts at the empty text and goes on to 40 bytes one size at a time, so that no length in
  // between is left out.
  for (std::size_t size = 0; size <= 40; ++size) {
    std::string a(size, ' ');
    for (char& c : a) c = static_cast<char>(random());
    // The last step, with `at` equal to `size`, changes no byte and covers the equal case; for
    // size 0 it is the only step.
    for (std::size_t at = 0; at <= size; ++at) {
      std::string b = a;
      // The value XORed in lies between 1 and 255 and is never 0, so the byte is sure to differ.
      if (at < size) b[at] = static_cast<char>(b[at] ^ (1 + random() % 255));
      // Only whether memcmp gives 0 is compared, since SameBytes tells equality and not order.
      ASSERT_EQ(std::memcmp(a.data(), b.data(), size) == 0, SameBytes(a.data(), b.data(), size))
          << "size " << size << " differing at " << at;
    }
  }
}

}  // namespace
}  // namespace vorn
