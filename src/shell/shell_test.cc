/*
 * Checks the shell by running RunDialogue on a scripted console and comparing the console text,
 * the exit status and the files left behind. ScriptedConsole feeds typed characters and records
 * writes and colours in one string; Banner and the usage constants build the text it should hold.
 * The Dialogue fixture moves each test into a folder of its own, because the cases use plain
 * relative names such as "in" and "old". The conversions passed in are small lambdas that write
 * nothing to the output file, so a replaced "old" is found empty. Separate tests cover UpperCased
 * and ExitStatus.
 */
#include "shell/shell.h"

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "gtest/gtest.h"

namespace vorn {
namespace {

// The third case holds the neighbours of both ranges: ` and { lie just outside a to z, @ and [
// just outside A to Z. The last one gives its length, since a plain literal would end at the zero
// byte, and shows that the letter after it still changes.
TEST(UpperCased, ChangesTheLettersAToZOnly) {
  const struct {
    std::string name;
    std::string upper;
  } kCases[] = {
      {"x.src", "X.SRC"},
      {"Menu-01_z.Ans", "MENU-01_Z.ANS"},
      {"`{@[", "`{@["},
      // Bytes above 127 stay, so "\xc3\xa4" (a UTF-8 a-umlaut) is not its capital.
      {"\xc3\xa4.src", "\xc3\xa4.SRC"},
      {std::string("a\0b", 3), std::string("A\0B", 3)},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(testing::PrintToString(c.name));
    EXPECT_EQ(c.upper, UpperCased(c.name));
  }
}


// The dialogue on a script: what is typed comes from a string, and what is written is
// kept, with <n> for a foreground colour and <bg n> for a background one.
class ScriptedConsole : public Console {
 public:
  explicit ScriptedConsole(std::string typed) : typed_(std::move(typed)) {}
  int Write(std::string_view text) override {
    text_ += text;
    return 0;
  }
  int LineEnd() override {
    text_ += '\n';
    return 0;
  }
  void SetForeground(int pc_colour) override { text_ += "<" + std::to_string(pc_colour) + ">"; }
  void SetBackground(int pc_colour) override {
    text_ += "<bg " + std::to_string(pc_colour) + ">";
  }
  // Shares `pos_` with ReadLine, so one script can mix lines and keys: "in\nnew\nqy" gives two
  // names, then the keys q and y.
  int ReadKey() override {
    if (pos_ >= typed_.size()) return TextReader::kEndOfInput;
    return static_cast<unsigned char>(typed_[pos_++]);
  }
  // False only when the script is used up. An empty line gives true and an empty string, and it is
  // AskName that refuses it.
  bool ReadLine(std::string* line) override {
    line->clear();
    if (pos_ >= typed_.size()) return false;
    const std::size_t end = typed_.find('\n', pos_);
    const std::size_t stop = end == std::string::npos ? typed_.size() : end;
    line->assign(typed_, pos_, stop - pos_);
    // Without a line end the rest of the script is the line. The test is needed because npos + 1
    // is 0, which would start the script again.
    pos_ = end == std::string::npos ? stop : end + 1;
    return true;
  }
  // Standard error's lines join the console's text at their place, marked.
  void ErrorLine(std::string_view line) override {
    text_ += "[stderr] " + std::string(line) + "\n";
  }
  const std::string& text() const { return text_; }

 private:
  std::string typed_;
  std::size_t pos_ = 0;
  std::string text_;
};

// Mirrors ShowBanner step by step, with the colour marks at their places: the grey comes back
// before the empty line, not after it.
std::string Banner(const ProgramShell& program) {
  return "\n<bg 0><15>" + std::string(program.title) + kVersion +
         "\nDisplay files for Vornhost bulletin boards, between source and compiled form.\n"
         "<7>\n";
}

const std::string kCompilerUsage =
    "Next time, use the syntax:\n"
    "  VORNCOM in_file out_file /a /o\n"
    "    Where:  in_file  = name of the file to be processed\n"
    "            out_file = name of resulting file\n"
    "            /a       = ANSI codes to be included\n"
    "            /o       = overwrite existing output file without question\n\n";
const std::string kDecompilerUsage =
    "Next time, use the syntax:\n"
    "  VORNDEC in_file out_file\n"
    "    Where:  in_file  = name of the file to be processed\n"
    "            out_file = name of resulting file\n\n";
const std::string kAskInput = "  Enter the name of the input file: ";
const std::string kAskOutput = "  Enter the name of the output file: ";

// Runs the dialogue in a folder of its own, holding a file "in" and maybe "old".
class Dialogue : public testing::Test {
 protected:
  void SetUp() override {
    namespace fs = std::filesystem;
    before_ = fs::current_path();
    folder_ = fs::temp_directory_path() /
              ("vorn-shell-" + std::to_string(testing::UnitTest::GetInstance()->random_seed()) +
               "-" + testing::UnitTest::GetInstance()->current_test_info()->name());
    // Clears what an interrupted run may have left: create_directory accepts an existing folder,
    // and an old "new" in it would bring up the overwrite question.
    fs::remove_all(folder_);
    fs::create_directory(folder_);
    fs::current_path(folder_);
    // The stream is a temporary, closed at the end of the statement, so the text is in the file
    // before the dialogue opens it.
    std::ofstream("in") << "text";
    std::ofstream("old") << "kept";
  }
  void TearDown() override {
    // Leaves the folder first, since some systems refuse to remove the current directory.
    std::filesystem::current_path(before_);
    std::filesystem::remove_all(folder_);
  }
  static std::string Contents(const std::string& name) {
    std::ifstream file(name);
    if (!file) return "(none)";
    std::stringstream text;
    text << file.rdbuf();
    return text.str();
  }

  std::filesystem::path before_;
  std::filesystem::path folder_;
};

TEST_F(Dialogue, RunsFromTheWordsAndTheAnswers) {
  const ProgramShell& com = kCompilerShell;
  const ProgramShell& dec = kDecompilerShell;
  const std::string to_new_without = "<9>  Compiling IN -> NEW without ANSI codes enabled.\n<7>";
  const std::string com_overwrite = "  Output file exists, overwrite it (y/n)? ";
  const std::string dec_overwrite = " Output file exists, overwrite it (y/n)? ";
  const std::string not_found = "\n  Input file not found or incorrectly specified.\n";
  const std::string different = "  Input and output file names must be different.\n";
  const std::string change = "  Change the output file name.\n";
  const std::string ansi_question = "  Do you want ANSI codes in your output file (Y/N)? ";
  // In the prompt case with ANSI, "in\nnew\nqy" answers both names, q is dropped and y is echoed
  // as Y. The announcement has been written by then, so it says "without" although the conversion
  // sees AnsiEnabled set.
  const struct {
    const char* name;
    const ProgramShell* program;
    std::vector<std::string> words;
    std::string typed;
    std::string console;  // after the banner; "[ansi N]" is the conversion
    int status;
    std::string old_after;  // the file "old" afterwards: "kept", or "" when replaced
  } kCases[] = {
      {"compiler, two words", &com, {"in", "new"}, "", to_new_without + "[ansi 0]", 0, "kept"},
      {"compiler, switches in either order and case", &com, {"in", "old", "/O", "/a"}, "",
       "<9>  Compiling IN -> OLD with ANSI codes enabled.\n<7>[ansi 1]", 0, ""},
      {"compiler, switches of other spellings do nothing but a warning", &com,
       {"in", "old", "/ansi", "-a"}, "q1\ny",
       "[stderr] vorncom: warning: '/ansi' is not a switch (the switches are /a and /o); "
       "ignored\n[stderr] vorncom: warning: '-a' is not a switch (the switches are /a and /o); "
       "ignored\n" +
           com_overwrite + "y\n<9>  Compiling IN -> OLD without ANSI codes enabled.\n<7>[ansi 0]",
       0, ""},
      {"compiler, one word", &com, {"in"}, "", "", 2, "kept"},
      {"compiler, five words", &com, {"a", "b", "c", "d", "e"}, "", "", 2, "kept"},
      {"compiler, overwrite refused", &com, {"in", "old"}, "N", com_overwrite + "N\n" + change,
       1, "kept"},
      {"compiler, end of input at the overwrite question", &com, {"in", "old"}, "x",
       com_overwrite + "\n" + change, 1, "kept"},
      {"compiler, names equal after upper-casing", &com, {"in", "IN"}, "", different, 1, "kept"},
      {"compiler, input missing: the output is not asked about", &com, {"gone", "old"}, "",
       not_found, 1, "kept"},
      {"compiler, prompt mode with ANSI", &com, {}, "in\nnew\nqy",
       kCompilerUsage + kAskInput + kAskOutput + to_new_without + ansi_question + "Y\n[ansi 1]",
       0, "kept"},
      {"compiler, end of input at the ANSI question", &com, {}, "in\nnew\n",
       kCompilerUsage + kAskInput + kAskOutput + to_new_without + ansi_question + "\n[ansi 0]",
       0, "kept"},
      {"compiler, empty input name", &com, {}, "\nnew\n", kCompilerUsage + kAskInput, 1, "kept"},
      {"compiler, end of input at the output name", &com, {}, "in\n",
       kCompilerUsage + kAskInput + kAskOutput, 1, "kept"},
      {"decompiler, two words", &dec, {"in", "new"}, "",
       "<9>Decompiling in -> new.\n\n<7>[ansi 0]", 0, "kept"},
      {"decompiler, other counts ask", &dec, {"in"}, "in\nold\ny",
       kDecompilerUsage + kAskInput + kAskOutput + "<9>Decompiling in -> old.\n\n<7>" +
           dec_overwrite + "y\n[ansi 0]",
       0, ""},
      {"decompiler, three words ask too, and no switch counts", &dec, {"in", "old", "/o"},
       "in\nold\nn",
       kDecompilerUsage + kAskInput + kAskOutput + "<9>Decompiling in -> old.\n\n<7>" +
           dec_overwrite + "n\n" + change,
       1, "kept"},
      {"decompiler, names equal: announced first", &dec, {"old", "OLD"}, "",
       "<9>Decompiling old -> OLD.\n\n<7>" + different, 1, "kept"},
      {"decompiler, input missing", &dec, {"gone", "old"}, "",
       "<9>Decompiling gone -> old.\n\n<7>" + not_found, 1, "kept"},
      {"decompiler, end of input at the input name", &dec, {}, "",
       kDecompilerUsage + kAskInput, 1, "kept"},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.name);
    // The cases share the folder, so both files are reset: one case may have replaced "old",
    // another created "new".
    std::ofstream("old") << "kept";
    std::remove("new");
    ScriptedConsole console(c.typed);
    // The conversion writes only its view of AnsiEnabled and leaves the output empty, so a
    // committed "old" reads as "" while a refused one still holds "kept".
    const RunResult result = RunDialogue(*c.program, c.words,
                                   [](ShellState& state) {
                                     const std::string line =
                                         state.AnsiEnabled ? "[ansi 1]" : "[ansi 0]";
                                     state.console->Write(line);
                                     return IoFailure{};
                                   },
                                   console);
    EXPECT_EQ(Banner(*c.program) + c.console, console.text());
    EXPECT_EQ(c.status, ExitStatus(result.end));
    EXPECT_FALSE(result.failure.failed());
    EXPECT_EQ(c.old_after, Contents("old"));
  }
}

// Every third or fourth word that is no switch is named once, before the set-up; the
// switches in either case are not.
TEST_F(Dialogue, NamesEachWordThatIsNoSwitch) {
  const auto warning = [](const std::string& word) {
    return "[stderr] vorncom: warning: '" + word +
           "' is not a switch (the switches are /a and /o); ignored\n";
  };
  // A repeated word is named each time, an empty one too, and "/a/o" is one unknown word rather
  // than two switches. In the last case the escape byte is expected in its visible form, ^[.
  const struct {
    std::vector<std::string> words;
    std::string warnings;
  } kCases[] = {
      {{"in", "new", "/a", "/o"}, ""},
      {{"in", "new", "/A", "/O"}, ""},
      {{"in", "new", "/o"}, ""},
      {{"in", "new", "-a", "-a"}, warning("-a") + warning("-a")},
      {{"in", "new", "/x"}, warning("/x")},
      {{"in", "new", "a", "/o"}, warning("a")},
      {{"in", "new", "/o", "-o"}, warning("-o")},
      {{"in", "new", ""}, warning("")},
      {{"in", "new", "/a/o"}, warning("/a/o")},
      {{"in", "new", "\x1b[2J"}, warning("^[[2J")},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(testing::PrintToString(c.words));
    // A "new" left by the case before would bring up the overwrite question wherever /o is not
    // given; the empty script would then end the run with status 1.
    std::remove("new");
    ScriptedConsole console("");
    const RunResult result =
        RunDialogue(kCompilerShell, c.words, [](ShellState&) { return IoFailure{}; }, console);
    EXPECT_EQ(0, ExitStatus(result.end));
    const std::string after_banner = console.text().substr(Banner(kCompilerShell).size());
    // The warnings must come right after the banner, ahead of the announcement, and the search
    // that follows starts behind them to find that there are no more. With no warnings expected,
    // it covers all the text after the banner.
    EXPECT_EQ(c.warnings, after_banner.substr(0, c.warnings.size()));
    EXPECT_EQ(std::string::npos, after_banner.find("[stderr]", c.warnings.size()));
  }
}

TEST_F(Dialogue, HelpAndVersionShowNoBannerAndConvertNothing) {
  for (const ProgramShell* program : {&kCompilerShell, &kDecompilerShell}) {
    SCOPED_TRACE(program->name);
    for (const char* word : {"--help", "-h", "/?"}) {
      ScriptedConsole console("");
      bool converted = false;
      const RunResult result = RunDialogue(*program, {word},
                                     [&converted](ShellState&) {
                                       converted = true;
                                       return IoFailure{};
                                     },
                                     console);
      EXPECT_EQ(0, ExitStatus(result.end));
      EXPECT_FALSE(converted);
      // Position 0 means that the help starts the console text, with no banner before it.
      EXPECT_EQ(0u, console.text().find("Usage: " + std::string(program->name) + " in_file"));
      // ScriptedConsole records a colour as <n>, so this also requires that the help text itself
      // has no < in it.
      EXPECT_EQ(std::string::npos, console.text().find('<'));  // no colours
    }
    ScriptedConsole console("");
    EXPECT_EQ(0, ExitStatus(RunDialogue(*program, {"--version"},
                                        [](ShellState&) { return IoFailure{}; }, console)
                                .end));
    EXPECT_EQ(std::string(program->name) + " " + kVersion + "\n", console.text());
  }
}

// The failures that end the process come back to the caller, which alone ends it.
TEST_F(Dialogue, HandsBackAFailedCreationAndAFailedConversion) {
  for (const ProgramShell* program : {&kCompilerShell, &kDecompilerShell}) {
    SCOPED_TRACE(program->name);
    // With a "new" in place the second run would ask about overwriting, meet the end of the empty
    // script and end as a refusal, without calling the conversion.
    std::remove("new");
    ScriptedConsole console("");
    bool converted = false;
    // The input exists but the folder "missing" does not, so the names pass the checks and the
    // creation is what fails.
    RunResult result = RunDialogue(*program, {"in", "missing/new"},
                                   [&converted](ShellState&) {
                                     converted = true;
                                     return IoFailure{};
                                   },
                                   console);
    EXPECT_EQ(RunEnd::kFailed, result.end);
    EXPECT_NE(0, result.failure.error);
    EXPECT_EQ(site::kCreateOutput.offset, result.failure.site.offset);
    EXPECT_FALSE(converted);

    // A made-up failure: its number and site must come back unchanged through RunDialogue.
    const IoFailure written{28, site::kCompilerWrite};
    result = RunDialogue(*program, {"in", "new"}, [&](ShellState&) { return written; }, console);
    EXPECT_EQ(RunEnd::kFailed, result.end);
    EXPECT_EQ(28, result.failure.error);
    EXPECT_EQ(site::kCompilerWrite.offset, result.failure.site.offset);
  }
}

// kFailed is left out because its exit status is the error number of the failed call, which comes
// from IoCheck in RunShell and not from ExitStatus.
TEST(ExitStatus, OnePerWayARunEnds) {
  EXPECT_EQ(0, ExitStatus(RunEnd::kConverted));
  EXPECT_EQ(0, ExitStatus(RunEnd::kShownOnly));
  EXPECT_EQ(1, ExitStatus(RunEnd::kNotConverted));
  EXPECT_EQ(2, ExitStatus(RunEnd::kBannerOnly));
}

}  // namespace
}  // namespace vorn
