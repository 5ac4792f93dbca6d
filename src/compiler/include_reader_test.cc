#include "compiler/include_reader.h"

#include <map>
#include <memory>
#include <string>
#include <vector>

#include "compiler/compile_driver.h"
#include "gtest/gtest.h"
#include "text/console_out.h"
#include "text/line_file.h"

namespace vorn {
namespace {

#define ESC "\x1b"

// Include files served from memory; the empty name is a standard input that, like the
// real one, reads on from where the last include of it stopped.
class MemoryIncludes : public IncludeFiles {
 public:
  explicit MemoryIncludes(std::map<std::string, std::string> files,
                          std::string standard_input = "")
      : files_(std::move(files)),
        standard_input_(std::make_unique<MemorySource>(std::move(standard_input), 3)) {}

  TextReader* Open(const std::string& name) override {
    opened.push_back(name);
    if (name.empty()) return &standard_input_;
    const auto found = files_.find(name);
    if (found == files_.end()) return nullptr;
    file_.Open(std::make_unique<MemorySource>(found->second));
    return &file_;
  }
  int Close() override { return 0; }

  TextReader& standard_input() { return standard_input_; }
  std::vector<std::string> opened;

 private:
  std::map<std::string, std::string> files_;
  TextReader standard_input_;
  TextReader file_;
};

struct Result {
  std::string output;
  std::string console;
};

Result Compile(const std::string& main_file, MemoryIncludes& includes, bool ansi = false) {
  Result result;
  TextWriter output(std::make_unique<StringSink>(&result.output));
  CapturedConsole console;
  CompilerState state;
  state.AnsiEnabled = ansi;
  state.OutputFile = &output;
  state.console = &console;
  state.includes = &includes;
  TextReader input(std::make_unique<MemorySource>(main_file));
  EXPECT_FALSE(CompileFile(state, input).failed());
  EXPECT_EQ(0, output.Close());
  EXPECT_FALSE(state.IncludePending);
  result.console = console.text();
  return result;
}

const char kProgress[] = "  Parsing the input file";
const char kDone[] = "Done!\n\n";
const char kNotFound[] = "  Include file not found.\n";

// f holds three lines without brackets, as in the joining rules' examples.
MemoryIncludes Files() {
  return MemoryIncludes({{"f", "B\r\nC\r\nD\r\n"},
                         {"one", "B"},
                         {"blank_last", "B\r\n\r\n"},
                         {"empty", ""},
                         {"stops", "B\r\n\x1a" "C\r\n"},
                         {"unknown", "x[HELLO]y[]z[RED X]\r\n"},
                         {"nested", "x[INCLUDE g]y\r\n"},
                         {"colours", "[HIGH]\r\n[RED]\r\n"},
                         {"pair", "[HIGH][RED]\r\nx\r\n"},
                         {"codes", "[PAUSE][USERNAME]"}});
}

TEST(CompileIncludeFile, JoinsOrKeepsLinesApart) {
  const struct {
    const char* main_file;
    const char* output;
    const char* dots;
  } kCases[] = {
      // The directive ends its line: the include lines stay lines.
      {"A[INCLUDE f]\r\n", "AB\r\nC\r\nD\r\n", "..."},
      {"A[INCLUDE one]\r\n", "AB\r\n", "."},
      {"A[INCLUDE blank_last]", "AB\r\n\r\n", ".."},
      // Anything after the directive, a space or a vanishing keyword too, joins them.
      {"A[INCLUDE f]E\r\n", "ABCDE\r\n", "..."},
      {"A[INCLUDE f] \r\n", "ABCD \r\n", "..."},
      {"A[INCLUDE f][RED]\r\n", "ABCD\r\n", "..."},
      // An empty include file adds nothing.
      {"A[INCLUDE empty]\r\n", "A\r\n", ""},
      {"A[INCLUDE empty]E\r\n", "AE\r\n", ""},
      {"[INCLUDE empty]\r\n", "\r\n", ""},
      // A Ctrl-Z ends the include file.
      {"A[INCLUDE stops]\r\n", "AB\r\n", "."},
      // The first include is joined (the second directive follows it), the second not.
      {"[INCLUDE f][INCLUDE f]\r\n", "BCDB\r\nC\r\nD\r\n", "......"},
      {"[include   f   extra]", "B\r\nC\r\nD\r\n", "..."},
      // Tokens that name no keyword vanish in an include file, and so does a nested
      // directive; in the main file they are copied.
      {"[INCLUDE unknown]|x[HELLO]y\r\n", "xyz|x[HELLO]y\r\n", "."},
      {"A[INCLUDE nested]B\r\n", "AxyB\r\n", "."},
      {"[INCLUDE codes]\r\n", "\x01\x06" "A\r\n", "."},
      // Without ANSI output the colour keywords of an include file vanish too.
      {"A[INCLUDE colours]E\r\n", "AE\r\n", ".."},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(testing::PrintToString(std::string(c.main_file)));
    MemoryIncludes includes = Files();
    const Result result = Compile(c.main_file, includes);
    EXPECT_EQ(c.output, result.output);
    EXPECT_EQ(std::string(kProgress) + c.dots + kDone, result.console);
  }
}

TEST(CompileIncludeFile, NestedDirectiveOpensNothing) {
  MemoryIncludes includes = Files();
  const Result result = Compile("A[INCLUDE nested]B\r\n", includes);
  EXPECT_EQ(std::vector<std::string>{"nested"}, includes.opened);
  EXPECT_EQ(std::string(kProgress) + "." + kDone, result.console);
}

TEST(CompileIncludeFile, MissingFileShowsItsMessageOnTheProgressLine) {
  MemoryIncludes includes = Files();
  // Line 1 shows three include dots, line 2 the message, line 5 the main file's dot.
  const Result result =
      Compile("[INCLUDE f]\r\nA[INCLUDE missing]E\r\nx\r\n[INCLUDE missing]\r\ny\r\n",
              includes);
  EXPECT_EQ("B\r\nC\r\nD\r\nAE\r\nx\r\n\r\ny\r\n", result.output);
  EXPECT_EQ(std::string(kProgress) + "..." + kNotFound + kNotFound + "." + kDone,
            result.console);
}

TEST(CompileIncludeFile, SequencesMergeAcrossTheJoint) {
  const struct {
    const char* main_file;
    const char* output;
  } kCases[] = {
      {"A[INCLUDE colours]E", "A" ESC "[1;31mE\r\n"},
      {"A[INCLUDE colours]", "A" ESC "[1m\r\n" ESC "[31m\r\n"},
      {"A[INCLUDE pair]", "A" ESC "[1;31m\r\nx\r\n"},
      {"[HIGH][INCLUDE colours][BLUEBK]", ESC "[1;1m" ESC "[31;44m\r\n"},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.main_file);
    MemoryIncludes includes = Files();
    EXPECT_EQ(c.output, Compile(c.main_file, includes, true).output);
  }
}

TEST(CompileIncludeFile, EmptyNameReadsStandardInputOnFromWhereItStands) {
  MemoryIncludes includes({}, "typed answer\r\nS1\r\nS2\rS3\n\r\n");
  std::string typed;
  ASSERT_EQ(0, includes.standard_input().ReadLine(&typed));
  ASSERT_EQ("typed answer", typed);
  // A bare LF is an ordinary byte; the second include finds nothing left.
  const Result result = Compile("<[INCLUDE  ]>\r\n[INCLUDE   ]\r\n", includes);
  EXPECT_EQ("<S1S2S3\n>\r\n\r\n", result.output);
  EXPECT_EQ(std::string(kProgress) + "..." + kDone, result.console);
  EXPECT_EQ((std::vector<std::string>{"", ""}), includes.opened);
}

TEST(CompileFile, ShowsADotEveryFifthMainLine) {
  const struct {
    const char* main_file;
    const char* dots;
  } kCases[] = {
      {"", ""},
      {"\x1a" "A\r\n", ""},
      {"1\r\n2\r\n3\r\n4\r\n", ""},
      {"1\r\n2\r\n3\r\n4\r\n5", "."},
      {"1\r2\r3\r4\r5\r6\r7\r8\r9\r10\r11\r12\r", ".."},
      // Include lines get their own dots and do not advance the count; the fifth
      // line's dot follows its include's dots.
      {"1\r\n2\r\n3\r\n4\r\n[INCLUDE f]\r\n", "...."},
      {"[INCLUDE f]\r\n2\r\n3\r\n4\r\n", "..."},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(testing::PrintToString(std::string(c.main_file)));
    MemoryIncludes includes = Files();
    EXPECT_EQ(std::string(kProgress) + c.dots + kDone, Compile(c.main_file, includes).console);
  }
}

TEST(CompileFile, WritesOneLineForEveryMainLine) {
  const struct {
    const char* main_file;
    const char* output;
    bool ansi;
  } kCases[] = {
      {"", "", false},
      {"\r\n", "\r\n", false},
      {"\r\n\r\n", "\r\n\r\n", false},
      // A last line without its line end.
      {"a\r\nb", "a\r\nb\r\n", false},
      // A Ctrl-Z ends the source; it and what follows are copied, not compiled.
      {"\x1a" "A\r\n", "\x1a" "A\r\n", false},
      {"a\r\n\x1a" "b\r\n", "a\r\n\x1a" "b\r\n", false},
      {"[HIGH]a\x1a" "[RED]\x01[INCLUDE f]", ESC "[1ma\r\n\x1a" "[RED]\x01[INCLUDE f]", true},
      {"a[INCLUDE stops]b\x1a" "SAUCE00", "aBb\r\n\x1a" "SAUCE00", false},
      // A bare LF is an ordinary byte; a lone CR ends a line.
      {"a\nb\rc", "a\nb\r\nc\r\n", false},
      {"Hello [USERNAME], [HIGH][RED]welcome\r\n",
       "Hello \x06" "A, " ESC "[1;31mwelcome\r\n", true},
      {"Hello [USERNAME], [HIGH][RED]welcome\r\n", "Hello \x06" "A, welcome\r\n", false},
      // Escape bytes of the source text are merged only with ANSI output enabled.
      {ESC "[1m" ESC "[31m\r\n", ESC "[1;31m\r\n", true},
      {ESC "[1m" ESC "[31m\r\n", ESC "[1m" ESC "[31m\r\n", false},
      {"[INCLUDE missing]\r\n", "\r\n", false},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(testing::PrintToString(std::string(c.main_file)));
    MemoryIncludes includes = Files();
    EXPECT_EQ(c.output, Compile(c.main_file, includes, c.ansi).output);
  }
}

TEST(CompileFile, LongLinesAreCompiledWhole) {
  const std::string text(300, 'x');
  MemoryIncludes includes = MemoryIncludes({{"long", text + "\r\n" + text}});
  EXPECT_EQ(text + "\x01" + text + "\r\n",
            Compile(text + "[PAUSE]" + text + "\r\n", includes).output);
  EXPECT_EQ("<" + text + text + ESC "[10;20H>\r\n",
            Compile("<[INCLUDE long][GOTOXY(10,20)]>", includes, true).output);
}

}  // namespace
}  // namespace vorn
