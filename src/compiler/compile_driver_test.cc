#include "compiler/compile_driver.h"

#include <algorithm>
#include <iterator>
#include <map>
#include <memory>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "diag/diagnostics.h"
#include "gtest/gtest.h"
#include "text/console_out.h"
#include "text/io_site.h"
#include "text/line_file.h"

namespace vorn {
namespace {

// A macro, not a constant, so that it joins with the string literals written next to it.
#define ESC "\x1b"

// Serves includes from a map. One reader is reopened for each name, so the pointer Open returns is
// good only until the next Open; that suffices because at most one include is open at a time.
class MapIncludes : public IncludeFiles {
 public:
  MapIncludes(std::map<std::string, std::string> files, std::size_t chunk)
      : files_(std::move(files)), chunk_(chunk) {}
  TextReader* Open(const std::string& name) override {
    const auto found = files_.find(name);
    if (found == files_.end()) return nullptr;
    file_.Open(std::make_unique<MemorySource>(found->second, chunk_));
    return &file_;
  }
  int Close() override { return 0; }

 private:
  std::map<std::string, std::string> files_;
  std::size_t chunk_;
  TextReader file_;
};

struct CompileRun {
  std::string output;
  std::string console;
};

CompileRun Compile(const std::string& source, bool ansi, std::size_t writer_size,
            std::size_t reader_chunk, const std::map<std::string, std::string>& files = {},
            LineEndRule rule = LineEndRule::kCr) {
  CompileRun run;
  TextWriter output(std::make_unique<StringSink>(&run.output), writer_size);
  CapturedConsole console;
  MapIncludes includes(files, reader_chunk);
  CompilerState state;
  state.AnsiEnabled = ansi;
  state.OutputFile = &output;
  state.console = &console;
  state.includes = &includes;
  state.line_ends = rule;
  TextReader input(std::make_unique<MemorySource>(source, reader_chunk));
  EXPECT_FALSE(CompileFile(state, input).failed());
  EXPECT_EQ(0, output.Close());
  run.console = console.text();
  return run;
}

std::string Repeat(const std::string& text, std::size_t times) {
  std::string out;
  out.reserve(text.size() * times);
  for (std::size_t i = 0; i < times; ++i) out += text;
  return out;
}

// Writer buffers that every line crosses, and the programs' own.
constexpr std::size_t kWriterSizes[] = {1, 2, 3, 17, 64, TextWriter::kBufferSize};
// With chunks of 1, a CR and its LF, or the two ends of a keyword, arrive in separate reads.
constexpr std::size_t kReaderChunks[] = {1, TextReader::kBufferSize};

TEST(CompileFile, LineEndRules) {
  // The source, then what each rule writes for it with ANSI codes.
  const struct {
    std::string source;
    std::string by_cr;
    std::string by_cr_lf;
  } kCases[] = {
      {"", "", ""},
      {"[RED]one", ESC "[31mone\r\n", ESC "[31mone"},
      {"a\r\n", "a\r\n", "a\r\n"},
      {"a\r\nb", "a\r\nb\r\n", "a\r\nb"},
      // A bare CR ends a line only by the classic rule; a bracket pair reaches over it.
      {"abcdef\rXY\r\n", "abcdef\r\nXY\r\n", "abcdef\rXY\r\n"},
      {"[GOTOXY(1,\r2)]\r\n", "[GOTOXY(1,\r\n2)]\r\n", ESC "[1;2H\r\n"},
      {"x\r", "x\r\n", "x\r"},
      {"\r\r\n", "\r\n\r\n", "\r\r\n"},
      // The Ctrl-Z and its tail follow the last line as it ended.
      {"a[HIGH]\r\n\x1a" "tail\r", "a" ESC "[1m\r\n\x1a" "tail\r", "a" ESC "[1m\r\n\x1a" "tail\r"},
      {"a[HIGH]\x1a" "tail", "a" ESC "[1m\r\n\x1a" "tail", "a" ESC "[1m\x1a" "tail"},
      {"a\r\x1a", "a\r\n\x1a", "a\r\x1a"},
      // An include on the last line: its lines end as that line does.
      {"top\r\n[INCLUDE two]", "top\r\none\r\ntwo\r\n", "top\r\none\r\ntwo"},
      {"top\r\n[INCLUDE two]\r\n", "top\r\none\r\ntwo\r\n", "top\r\none\r\ntwo\r\n"},
      {"<[INCLUDE two]>", "<onetwo>\r\n", "<onetwo>"},
      // An include file read by the same rule, its last line without a line end.
      {"[INCLUDE cr]\r\n", "a\r\nb\r\nc\r\n", "a\rb\r\nc\r\n"},
  };
  const std::map<std::string, std::string> files = {{"two", "one\r\ntwo\r\n"},
                                                    {"cr", "a\rb\r\nc"}};
  for (const auto& c : kCases) {
    for (const std::size_t chunk : {std::size_t{1}, std::size_t{2}, TextReader::kBufferSize}) {
      SCOPED_TRACE(testing::PrintToString(c.source) + " in chunks of " + std::to_string(chunk));
      EXPECT_EQ(c.by_cr, Compile(c.source, true, 3, chunk, files, LineEndRule::kCr).output);
      EXPECT_EQ(c.by_cr_lf, Compile(c.source, true, 3, chunk, files, LineEndRule::kCrLf).output);
    }
  }
}

TEST(CompileFile, LinesAcrossTheWriterBufferEnd) {
  // Enough lines of 9 bytes to leave the writer's buffer part filled when a long line
  // starts, so that the long line starts in the buffer and grows past its end.
  const std::string short_lines = Repeat("[PAUSE]x\r\n", 1000);
  // [PAUSE] becomes the single byte 0x01, so each short line gives 4 output bytes and all of them
  // 4000.
  const std::string short_out = Repeat("\x01x\r\n", 1000);
  // Each "abcd[PAUSE]" gives 5 output bytes, so n of them make a line at least 4996 bytes longer
  // than the writer's default buffer.
  const std::size_t n = TextWriter::kBufferSize / 5 + 1000;
  const struct {
    const char* name;
    std::string source;
    bool ansi;
    // Where a code byte is followed by A, the literal is split, since a hex escape would take the
    // A as one more digit.
    std::string output;
  } kCases[] = {
      {"dense codes", Repeat("abcd[PAUSE]", n) + "\r\n", false,
       Repeat("abcd\x01", n) + "\r\n"},
      {"after short lines", short_lines + Repeat("abcd[PAUSE]", n) + "\r\nend",
       false, short_out + Repeat("abcd\x01", n) + "\r\nend\r\n"},
      {"plain text", short_lines + std::string(TextWriter::kBufferSize + 7, 'p'), false,
       short_out + std::string(TextWriter::kBufferSize + 7, 'p') + "\r\n"},
      {"merged colours", short_lines + Repeat("[HIGH][RED]x", n), true,
       short_out + Repeat(ESC "[1;31mx", n) + "\r\n"},
      {"screen keywords dropped", Repeat("[HIGH][RED]x", n), false,
       std::string(n, 'x') + "\r\n"},
      {"joined include", "<[INCLUDE long]>\r\nz", true,
       "<" + Repeat("ab\x06" "A" ESC "[1;31m", 2 * n) + ">\r\nz\r\n"},
  };
  // Text follows the directive in the main line, so the two include lines are joined, which gives
  // 2 * n pieces. The text between the pieces keeps each colour pair a sequence of its own.
  const std::map<std::string, std::string> files = {
      {"long", Repeat("ab[USERNAME][HIGH][RED]", n) + "\r\n" +
                   Repeat("ab[USERNAME][HIGH][RED]", n)}};
  for (const auto& c : kCases) {
    for (const std::size_t writer_size : kWriterSizes) {
      for (const std::size_t chunk : kReaderChunks) {
        SCOPED_TRACE(std::string(c.name) + ", writer buffer " + std::to_string(writer_size) +
                     ", reader chunks " + std::to_string(chunk));
        const CompileRun run = Compile(c.source, c.ansi, writer_size, chunk, files);
        // The sizes are compared first because the check of the contents does not print these very
        // long strings.
        EXPECT_EQ(c.output.size(), run.output.size());
        EXPECT_TRUE(c.output == run.output);
      }
    }
  }
}


// A source, sink or console that fails at a given call, with a given error number.
class FailingSource : public ByteSource {
 public:
  FailingSource(std::string data, int error) : data_(std::move(data)), error_(error) {}
  int Read(char* buffer, std::size_t capacity, std::size_t* count) override {
    // The data comes in one piece; the read after it fails.
    if (done_) return error_;
    // Set even if the buffer took only part of the data; the rest is then never delivered, so the
    // data has to fit into one read.
    done_ = true;
    *count = std::min(capacity, data_.size());
    data_.copy(buffer, *count);
    return 0;
  }

 private:
  std::string data_;
  int error_;
  bool done_ = false;
};

class FailingSink : public ByteSink {
 public:
  explicit FailingSink(int error) : error_(error) {}
  int Write(const char*, std::size_t) override { return error_; }

 private:
  int error_;
};

class FailingConsole : public CapturedConsole {
 public:
  FailingConsole(int writes, int error) : writes_(writes), error_(error) {}
  int Write(std::string_view text) override {
    // The count is tested before it drops: with 3, three writes pass (the heading and two dots)
    // and the fourth fails. From -1 it only moves away from 0, so no write fails.
    if (writes_-- == 0) return error_;
    return CapturedConsole::Write(text);
  }

 private:
  int writes_;
  int error_;
};

class FailingIncludes : public IncludeFiles {
 public:
  TextReader* Open(const std::string&) override {
    // Line B is read whole and shows its dot; C has no line end, so reading it needs more data and
    // meets error 5.
    file_.Open(std::make_unique<FailingSource>("B\r\nC", 5));
    return &file_;
  }
  int Close() override { return 0; }

 private:
  TextReader file_;
};

bool SameSite(IoSite a, IoSite b) { return a.segment == b.segment && a.offset == b.offset; }

TEST(CompileFile, HandsBackTheFailedCallInsteadOfEndingTheProcess) {
  const std::string source = Repeat("[HIGH]x[INCLUDE f]\r\n", 20);
  const struct {
    const char* name;
    int source_error;  // 0: the source reads fine
    int sink_error;
    int console_writes;  // writes before the console fails, -1: never
    bool failing_include;
    int error;
    IoSite site;
    const char* console;
  } kCases[] = {
      // Three lines and a half come in; each line's include shows two dots.
      {"read", 5, 0, -1, false, 5, site::kCompilerRead, "  Parsing the input file......"},
      // The include lines stay lines: the first write that fills the buffer is theirs.
      {"write", 0, 28, -1, false, 28, site::kIncludeWrite,
       "  Parsing the input file...................."},
      {"console", 0, 0, 3, false, 32, site::kConsoleWrite, "  Parsing the input file.."},
      {"include read", 0, 0, -1, true, 5, site::kIncludeRead, "  Parsing the input file."},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.name);
    std::string out;
    std::unique_ptr<ByteSink> sink;
    if (c.sink_error != 0) {
      sink = std::make_unique<FailingSink>(c.sink_error);
    } else {
      sink = std::make_unique<StringSink>(&out);
    }
    // Without ANSI output each source line gives "xB\r\n" and "C\r\n", 7 bytes. Nine lines fill 63
    // of the 64, so the tenth line's first include line is the write that fails. By then 19
    // include dots and the fifth main line's dot are shown, 20 in all.
    TextWriter output(std::move(sink), 64);
    FailingConsole console(c.console_writes, 32);
    MapIncludes includes({{"f", "B\r\nC\r\n"}}, 1);
    FailingIncludes failing_includes;
    CompilerState state;
    state.OutputFile = &output;
    state.console = &console;
    // The two classes are unrelated except through their base, so one arm needs the cast to give
    // the expression a type.
    state.includes = c.failing_include ? static_cast<IncludeFiles*>(&failing_includes)
                                       : &includes;
    std::unique_ptr<ByteSource> input_source;
    if (c.source_error != 0) {
      // A source line is 20 bytes, so 70 bytes are three lines and the first 10 bytes of the
      // fourth.
      input_source = std::make_unique<FailingSource>(source.substr(0, 70), c.source_error);
    } else {
      input_source = std::make_unique<MemorySource>(source);
    }
    TextReader input(std::move(input_source));
    const IoFailure failure = CompileFile(state, input);
    EXPECT_EQ(c.error, failure.error);
    EXPECT_TRUE(SameSite(c.site, failure.site));
    EXPECT_EQ(c.console, console.text());
  }
  // The process goes on, and the next conversion is whole.
  EXPECT_EQ(Repeat("x\r\n", 3), Compile("x\r\nx\r\nx\r\n", true, 64, 1).output);
}

TEST(CompileFile, ConversionsRunSideBySideInThreads) {
  // Each thread compiles sources of its own, with includes, ANSI output and merges,
  // through tiny buffers; the results must be those of one conversion at a time.
  constexpr int kThreads = 8;
  std::vector<std::string> sources, expected;
  for (int t = 0; t < kThreads; ++t) {
    // The second line grows with t, from empty for thread 0 to 350 bytes for thread 7, so the
    // threads' sources differ in length as well as in content.
    sources.push_back(Repeat("[HIGH][RED]" + std::to_string(t) + "[USERNAME][INCLUDE f]\r\n" +
                                 std::string(static_cast<std::size_t>(t) * 50, 'y') + "\r\n",
                             200));
    expected.push_back(Compile(sources.back(), true, 17, 3, {{"f", "[BLUE]in\r\n"}}).output);
  }
  std::vector<std::string> results(kThreads);
  std::vector<std::thread> threads;
  for (int t = 0; t < kThreads; ++t) {
    // t is captured by value because the loop goes on changing it. Each thread writes only its own
    // element of results, which has its full size beforehand, so no lock is needed.
    threads.emplace_back([&sources, &results, t] {
      for (int round = 0; round < 5; ++round) {
        results[t] = Compile(sources[t], true, 17, 3, {{"f", "[BLUE]in\r\n"}}).output;
      }
    });
  }
  // The results may be read only after every thread has been joined.
  for (std::thread& thread : threads) thread.join();
  for (int t = 0; t < kThreads; ++t) EXPECT_TRUE(expected[t] == results[t]) << t;
}

// The usual pieces of a main line are taken by an inlined loop of their own, with the
// usual translator's inlined reading; any other translator gets every piece through
// the general rule, and this one gives every token to the full reading. Both must
// come to the same bytes and the same warnings on any line: pairs in and across
// words of the map, unpaired brackets before a pair, tokens of every form, includes.
bool FullReading(CompilerState& state, std::string_view token, std::string& code) {
  return TranslateToken(state, token, code);
}

TEST(CompileFile, UsualPiecesAsTheGeneralRuleTakesThem) {
  const char* const kPieces[] = {
      "[RED]", "[red]", "[x]", "[]", "[HELLO]", "[USRNAME]", "[UP(5)]", "[gotoxy(40,2)]",
      "[RED(5)]", "[GOTOXY(1,2,3)]", "[USERNAME please]", "[PAUSE]", "[PAUSE(3)]",
      "[INCLUDE inc]", "[INCLUDE missing]", "[USERNAME", "USERNAME]", "[", "]", "][",
      "[[", "]]", ESC, ESC "[1;31m", "text ", "a longer run of plain text ", "\n",
      "\r\n", "\r\n", "\xb3\xc4", "[GOTOXY(1234,5)]", "[UP(007)]", "[NOPE(5)]"};
  const std::map<std::string, std::string> files = {{"inc", "[RED]in[x]\r\n[HELLO] y\r\n"}};
  std::mt19937 random(31);
  for (int round = 0; round < 400; ++round) {
    std::string source;
    const int pieces = 1 + static_cast<int>(random() % 80);
    for (int i = 0; i < pieces; ++i) source += kPieces[random() % std::size(kPieces)];
    for (const bool ansi : {false, true}) {
      SCOPED_TRACE(testing::PrintToString(source) + (ansi ? " ANSI" : ""));
      std::string outputs[2], warnings[2];
      for (const bool usual : {true, false}) {
        TextWriter output(std::make_unique<StringSink>(&outputs[usual]));
        CapturedConsole console;
        MapIncludes includes(files, TextReader::kBufferSize);
        WarningList list;
        Diagnostics diagnostics(list, 1000);
        CompilerState state;
        state.AnsiEnabled = ansi;
        state.OutputFile = &output;
        state.console = &console;
        state.includes = &includes;
        state.diagnostics = &diagnostics;
        state.source_name = "menu.src";
        if (!usual) state.translate = FullReading;
        TextReader input(std::make_unique<MemorySource>(source));
        EXPECT_FALSE(CompileFile(state, input).failed());
        EXPECT_EQ(0, output.Close());
        for (const Warning& warning : list.warnings()) {
          warnings[usual] += FormatWarning(warning) + "\n";
        }
      }
      ASSERT_EQ(outputs[false], outputs[true]);
      ASSERT_EQ(warnings[false], warnings[true]);
    }
  }
}

// The whole lines of the reader's buffer, taken one by one, against a line at a time:
// the same bytes, console and warnings by every line-end rule, with a Ctrl-Z anywhere,
// includes (one of them the main source's own reader, as an include of standard input
// reads on in a source read from standard input), and buffers that cut lines anywhere.
class SameReaderIncludes : public IncludeFiles {
 public:
  SameReaderIncludes(std::map<std::string, std::string> files, TextReader& main)
      : files_(std::move(files)), main_(main) {}
  TextReader* Open(const std::string& name) override {
    if (name == "stdin") return &main_;
    const auto found = files_.find(name);
    if (found == files_.end()) return nullptr;
    file_.Open(std::make_unique<MemorySource>(found->second, 5));
    return &file_;
  }
  int Close() override { return 0; }

 private:
  std::map<std::string, std::string> files_;
  TextReader& main_;
  TextReader file_;
};

TEST(CompileFile, WholeLinesAsALineAtATime) {
  const char* const kPieces[] = {
      "[RED]", "[x]", "[HELLO]", "[UP(5)]", "[USERNAME please]", "text ", "[INCLUDE inc]",
      "[INCLUDE stdin]", "[INCLUDE missing]", "\r", "\n", "\r\n", "\r\n", "\r\n",
      "\x1a", "\xb3", "[USRNAME]", "[", "]", "a longer run of plain text "};
  const std::map<std::string, std::string> files = {{"inc", "[RED]in[x]\r\n[HELLO] y\r\n"}};
  std::mt19937 random(37);
  for (int round = 0; round < 600; ++round) {
    std::string source;
    const int pieces = 1 + static_cast<int>(random() % 60);
    for (int i = 0; i < pieces; ++i) {
      const char* piece = kPieces[random() % std::size(kPieces)];
      // A Ctrl-Z is rare, so that most sources have lines after it to lose.
      if (piece[0] == '\x1a' && random() % 4 != 0) continue;
      source += piece;
    }
    const LineEndRule rule = static_cast<LineEndRule>(round % 3);
    const std::size_t chunk = std::size_t{1} + random() % 90;
    SCOPED_TRACE(testing::PrintToString(source) + " rule " +
                 std::to_string(static_cast<int>(rule)) + " chunk " + std::to_string(chunk));
    std::string outputs[2], consoles[2], warnings[2];
    for (const bool line_at_a_time : {false, true}) {
      TextWriter output(std::make_unique<StringSink>(&outputs[line_at_a_time]));
      CapturedConsole console;
      TextReader input(std::make_unique<MemorySource>(source, chunk));
      SameReaderIncludes includes(files, input);
      WarningList list;
      Diagnostics diagnostics(list, 1000);
      CompilerState state;
      state.AnsiEnabled = round % 2 == 0;
      state.OutputFile = &output;
      state.console = &console;
      state.includes = &includes;
      state.diagnostics = &diagnostics;
      state.source_name = "menu.src";
      state.line_ends = rule;
      state.line_at_a_time = line_at_a_time;
      EXPECT_FALSE(CompileFile(state, input).failed());
      EXPECT_EQ(0, output.Close());
      consoles[line_at_a_time] = console.text();
      for (const Warning& warning : list.warnings()) {
        warnings[line_at_a_time] += FormatWarning(warning) + "\n";
      }
    }
    ASSERT_EQ(outputs[true], outputs[false]);
    ASSERT_EQ(consoles[true], consoles[false]);
    ASSERT_EQ(warnings[true], warnings[false]);
  }
}

// The colours of a line merged as its pieces are written, against a pass over each line
// after it is written: the same bytes on lines of colours, short and long sequences and
// plain text touching them, at line ends and around includes (whose lines merge in
// stages), with an ESC in the source (which leaves the line to the pass), through the
// usual loop and the general rule, whole lines and a line at a time.
TEST(CompileFile, ColoursMergedAsWrittenAsAfterTheLine) {
  const char* const kPieces[] = {
      "[RED]", "[bluebk]", "[HIGH]", "[BLINK]", "[normal]", "[reset]", "[red][GREEN]",
      "[savecsr]", "[CLREOL]", "[home]", "[clrscn]", "[UP]", "[up(5)]", "[LEFT(12)]",
      "[gotoxy(40,2)]", "[PAUSE]", "[USERNAME]", "[x]", "[]", "[USERNAME please]", "m",
      "mm", "1m", "x", "text ", "[", "]", ESC, ESC "[", ESC "[1m", ESC "[31m" ESC "[40m",
      "[INCLUDE inc]", "[INCLUDE dim]", "\r\n", "\r\n", "\r\n"};
  const std::map<std::string, std::string> files = {
      {"inc", "[GREEN]in[x][BLUE]\r\n[HELLO] y[RED]"}, {"dim", "[BLACK]"}};
  std::mt19937 random(41);
  for (int round = 0; round < 1500; ++round) {
    std::string source;
    const int pieces = 1 + static_cast<int>(random() % 50);
    for (int i = 0; i < pieces; ++i) source += kPieces[random() % std::size(kPieces)];
    const bool general = round % 4 == 1, line_at_a_time = round % 4 == 2;
    SCOPED_TRACE(testing::PrintToString(source) + (general ? " general" : "") +
                 (line_at_a_time ? " line at a time" : ""));
    std::string outputs[2];
    for (const bool merge_at_write : {false, true}) {
      TextWriter output(std::make_unique<StringSink>(&outputs[merge_at_write]));
      CapturedConsole console;
      MapIncludes includes(files, TextReader::kBufferSize);
      CompilerState state;
      state.AnsiEnabled = true;
      state.OutputFile = &output;
      state.console = &console;
      state.includes = &includes;
      state.source_name = "menu.src";
      state.line_ends = LineEndRule::kCrLf;
      state.line_at_a_time = line_at_a_time;
      state.merge_at_write = merge_at_write;
      if (general) state.translate = FullReading;
      TextReader input(std::make_unique<MemorySource>(source, 1 + random() % 300));
      EXPECT_FALSE(CompileFile(state, input).failed());
      EXPECT_EQ(0, output.Close());
    }
    ASSERT_EQ(outputs[false], outputs[true]);
  }
}

}  // namespace
}  // namespace vorn
