#include "decompiler/line_decoder.h"

#include <iterator>
#include <memory>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "gtest/gtest.h"
#include "text/console_out.h"
#include "text/io_site.h"
#include "text/line_file.h"

namespace vorn {
namespace {

#define ESC "\x1b"  // separate literal: "\x1bB" would read as one hex escape

std::string Repeat(char c, std::size_t count) { return std::string(count, c); }

// Decodes from a buffer of exactly the line's size, so that a read past its end is seen
// by the sanitizers.
std::string Decoded(const std::string& line) {
  // An empty line works too: new char[0] gives a pointer that is not null but has no byte that may
  // be read.
  const std::unique_ptr<char[]> exact(new char[line.size()]);
  line.copy(exact.get(), line.size());
  return DecodeCompiledLine(std::string_view(exact.get(), line.size()));
}

// Both texts are built from literals without a length, so a NUL would end them early. A case that
// needs a NUL byte has to give std::string its size, as the test of copied bytes does.
struct Case {
  std::string compiled;
  std::string decoded;
};

// Each compiled text must be complete at its end, because the second check puts dots straight
// after it. A text that ends in ^F would take the first dot as the second byte of its pair, and
// only 39 of the 40 dots would come back.
void CheckCases(const std::vector<Case>& cases) {
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::PrintToString(c.compiled));
    EXPECT_EQ(c.decoded, Decoded(c.compiled));
    // Far from the line's end as well: the usual shapes are then read in place.
    EXPECT_EQ(c.decoded + Repeat('.', 40), Decoded(c.compiled + Repeat('.', 40)));
  }
}

// The literals are split after a hex escape wherever a hex digit follows: "\x06" "A" is two bytes,
// while "\x06A" would be read as one escape. The case with ^F before ESC shows that the pair takes
// the ESC, so the "[1m" after it is left as plain text.
TEST(DecodeCompiledLine, HostCodes) {
  CheckCases({
      {"", ""},
      {"Hello\x01world", "Hello[PAUSE]world"},
      {"\x01\x02\x03\x04\x05\x07\x0c\x17\x18",
       "[PAUSE][ABORTOFF][ABORTON][MOREON][MOREOFF][BELL][CLS][WAIT][SHELL]"},
      {"\x06" "A" "\x06" "a", "[USERNAME][USERNAME]"},
      {"\x0b" "z", "[CURFNAME]"},
      {"\x0b" "2", "[CURFAREA]"},
      {"\x06" "2" "\x06" "0", "[HOTKEYS][FSED]"},
      // A pair without a row adds nothing, and both bytes are consumed.
      {"a\x06" "3b", "ab"},
      {"a\x0b" "@b", "ab"},
      // The byte after ^F or ^K belongs to the pair, whatever it is.
      {"\x06\x01X", "X"},
      {"\x0b\x0b" "A", "A"},
      {"\x06" ESC "[1m", "[1m"},
      {"Hello \x06" "A, " ESC "[1;31mwelcome", "Hello [USERNAME], [HIGH][RED]welcome"},
  });
}

// These call Decoded directly, since the dots that CheckCases appends would give the control byte
// a partner and it would no longer be last.
TEST(DecodeCompiledLine, ControlFOrKLastOnTheLineAddsNothing) {
  EXPECT_EQ("ab", Decoded("ab\x06"));
  EXPECT_EQ("ab", Decoded("ab\x0b"));
  EXPECT_EQ("", Decoded("\x06"));
}

TEST(DecodeCompiledLine, BytesOutsideTheCodesAreCopied) {
  // The size is given because the literal starts with a NUL; without it the string would be empty
  // and the test would pass without checking these ten bytes.
  std::string plain = std::string("\0\x08\x09\x0a\x0e\x10\x19\x1c\x1f\x7f", 10);
  // The counter is an int so that it can go past 255 and end the loop. Where char is signed these
  // bytes are negative, so a table lookup that used them unconverted as an index would show up
  // here.
  for (int byte = 128; byte <= 255; ++byte) plain.push_back(static_cast<char>(byte));
  EXPECT_EQ(plain, Decoded(plain));
}

TEST(DecodeCompiledLine, RecognisedSequencesBecomeKeywords) {
  CheckCases({
      {ESC "[2J", "[CLRSCN]"},
      {ESC "[s" ESC "[u", "[SAVECSR][RESTCSR]"},
      {ESC "[H" ESC "[m" ESC "[K", "[HOME][NORMAL][CLREOL]"},
      {ESC "[A" ESC "[B" ESC "[C" ESC "[D", "[UP][DOWN][RIGHT][LEFT]"},
      {ESC "[5A", "[UP(5)]"},
      // Cursor numbers are copied as written.
      {ESC "[05B", "[DOWN(05)]"},
      {ESC "[123C" ESC "[999D", "[RIGHT(123)][LEFT(999)]"},
      {ESC "[10;20H", "[GOTOXY(10,20)]"},
      {ESC "[01;002H", "[GOTOXY(01,002)]"},
      {ESC "[0m", "[RESET]"},
      {ESC "[0;1;33;44m", "[RESET][HIGH][YELLOW][BLUEBK]"},
      {ESC "[33;1m", "[YELLOW][HIGH]"},
      // Colour numbers count by value.
      {ESC "[01m" ESC "[000m", "[HIGH][RESET]"},
      {ESC "[5;7;030;47m", "[BLINK][REVERSE][BLACK][WHITEBK]"},
  });
}

// The limits show best next to the recognised forms: 999 is taken as a cursor number but 1000 is
// not, and 030 as a colour but 0031 is not, so three digits are the most. Four colours in one
// sequence are converted, five are not. One number without a keyword keeps the whole sequence: ESC
// "[1;4m" stays as it is, although 1 alone gives [HIGH].
TEST(DecodeCompiledLine, ForeignSequencesAreCopiedWhole) {
  // Anything the keywords cannot give back with the same effect stays as it was.
  const char* const kForeign[] = {
      ESC "[S", ESC "[f", ESC "[2j", ESC "[h", ESC "[a", ESC "[0K", ESC "[5H",
      ESC "[1;2;3H", ESC "[;5H", ESC "[1000A", ESC "[0031m", ESC "[4m", ESC "[1;4m",
      ESC "[22m", ESC "[90m", ESC "[38;5;28m", ESC "[0;1;33;44;5m", ESC "[?7h",
      ESC "[=7h", ESC "[ A", ESC "[1;31", ESC "[", ESC "7", ESC "(B", ESC "(",
      ESC "]0;title\x07", ESC "]0;t" ESC "\\", ESC,
  };
  for (const std::string sequence : kForeign) {
    SCOPED_TRACE(testing::PrintToString(sequence));
    EXPECT_EQ(sequence, Decoded(sequence));
    // The ^A shows where the sequence ends, since it must still become [PAUSE]. A letter in its
    // place could complete one of the sequences that are cut short: ESC "[1;31" followed by "m"
    // would be a valid colour.
    EXPECT_EQ("a" + sequence + "[PAUSE]b", Decoded("a" + sequence + "\x01" "b"));
  }
  // A string that no BEL or ESC backslash ends runs to the line's end.
  EXPECT_EQ(ESC "]unended\x01" "b", Decoded(ESC "]unended\x01" "b"));
  // In the third case the first ESC is copied alone and the second starts a sequence of its own.
  // In the fourth, the ^A lies inside a string that BEL ends, so it is copied and not turned into
  // [PAUSE]; decoding resumes after the BEL.
  CheckCases({
      // Cut short: the byte that stopped it is decoded as usual.
      {ESC "[1;31\x06" "A", ESC "[1;31[USERNAME]"},
      {ESC "[5\x01", ESC "[5[PAUSE]"},
      {ESC ESC "[1m", ESC "[HIGH]"},
      {ESC "]0;a\x01" "b\x07" ESC "[m", ESC "]0;a\x01" "b\x07[NORMAL]"},
      {"x" ESC "[?25l" ESC "[1;31my" ESC "[38;5;28mz",
       "x" ESC "[?25l[HIGH][RED]y" ESC "[38;5;28mz"},
  });
}

TEST(DecodeCompiledLine, LongLinesStayOneLine) {
  // The last run is longer than 65535 bytes, so a length or position held in 16 bits would wrap
  // and change the result.
  const std::string long_line = Repeat('x', 300) + "\x06" "A" + Repeat('y', 5000) +
                                ESC "[1;31m" + Repeat('z', 70000);
  EXPECT_EQ(Repeat('x', 300) + "[USERNAME]" + Repeat('y', 5000) + "[HIGH][RED]" +
                Repeat('z', 70000),
            Decoded(long_line));
}

struct DecompileRun {
  std::string console;
  std::string output;
};

DecompileRun Decompile(const std::string& input, std::size_t chunk = TextReader::kBufferSize,
                       std::size_t writer_size = TextWriter::kBufferSize,
                       const DecompileSettings& settings = {}) {
  DecompileRun run;
  TextReader reader(std::make_unique<MemorySource>(input, chunk));
  TextWriter writer(std::make_unique<StringSink>(&run.output), writer_size);
  CapturedConsole console;
  EXPECT_FALSE(DecompileFile(reader, writer, console, settings).failed());
  EXPECT_EQ(0, writer.Close());
  run.console = console.text();
  return run;
}

TEST(DecompileFile, ProgressDotAfterEveryFifthLine) {
  const struct {
    int lines;
    const char* console;
  } kCases[] = {
      {0, "  Parsing the input file.Done!\n\n"},
      {4, "  Parsing the input file.Done!\n\n"},
      {5, "  Parsing the input file..Done!\n\n"},
      {12, "  Parsing the input file...Done!\n\n"},
      {15, "  Parsing the input file....Done!\n\n"},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.lines);
    std::string input;
    std::string output;
    // Lines of different lengths: only their number counts.
    for (int i = 0; i < c.lines; ++i) {
      input += Repeat('l', static_cast<std::size_t>(i % 5) * 100) + "\r\n";
      output += Repeat('l', static_cast<std::size_t>(i % 5) * 100) + "\r\n";
    }
    const DecompileRun run = Decompile(input);
    EXPECT_EQ(c.console, run.console);
    EXPECT_EQ(output, run.output);
  }
}

// A lone CR ends a line and is written as CR LF, while a lone LF is an ordinary byte within its
// line. A last line without an end gets one, but empty input holds no line and gives no output.
TEST(DecompileFile, WritesEveryLineWithCrLf) {
  const struct {
    std::string input;
    std::string output;
  } kCases[] = {
      {"", ""},
      {"\r\n", "\r\n"},
      {"a\r\n\r\nb", "a\r\n\r\nb\r\n"},
      {"Hi \x06" "A\rbare\nLF\r\n", "Hi [USERNAME]\r\nbare\nLF\r\n"},
      {Repeat('x', 255) + "\r\nend", Repeat('x', 255) + "\r\nend\r\n"},
  };
  for (const auto& c : kCases) {
    // With chunks of one byte, the CR and the LF of a line end arrive in separate reads and must
    // still count as one end.
    for (const std::size_t chunk : {std::size_t{1}, TextReader::kBufferSize}) {
      SCOPED_TRACE(testing::PrintToString(c.input) + " in chunks of " +
                   std::to_string(chunk));
      EXPECT_EQ(c.output, Decompile(c.input, chunk).output);
    }
  }
}

TEST(DecompileFile, KeepsLineEndsAndUnknownCodesWhenAsked) {
  // The input, then what the classic rules write and what vorn's settings keep.
  const struct {
    std::string input;
    std::string classic;
    std::string kept;
  } kCases[] = {
      {"", "", ""},
      {"one", "one\r\n", "one"},
      {"a\r\n", "a\r\n", "a\r\n"},
      {"abcdef\rXY\r\n", "abcdef\r\nXY\r\n", "abcdef\rXY\r\n"},
      {"a\r", "a\r\n", "a\r"},
      {"\r\r\n\r", "\r\n\r\n\r\n", "\r\r\n\r"},
      {ESC "[1mtop\x1a" "SAUCE\r\n", "[HIGH]top\r\n\x1a" "SAUCE\r\n", "[HIGH]top\x1a" "SAUCE\r\n"},
      {"top\r\n\x1a", "top\r\n\x1a", "top\r\n\x1a"},
      // Unknown letters, a ^F or ^K last on its line, ^F^FA and ^F ESC.
      {"a\x06" "9b\x0b!c\x06" "A\r\n", "abc[USERNAME]\r\n", "a\x06" "9b\x0b!c[USERNAME]\r\n"},
      {"\x06\x06" "A\r\n", "A\r\n", "\x06\x06" "A\r\n"},
      {"\x06" ESC "[0m\r\n", "[0m\r\n", "\x06" ESC "[0m\r\n"},
      {"mid\x06\r\nend\x0b", "mid\r\nend\r\n", "mid\x06\r\nend\x0b"},
      {"\x0b\r\x06", "\r\n\r\n", "\x0b\r\x06"},
      {"\x06\x06\x06", "\r\n", "\x06\x06\x06"},
      // A ^F that a foreign string holds is copied with it either way.
      {ESC "]0;t\x06", ESC "]0;t\x06\r\n", ESC "]0;t\x06"},
  };
  DecompileSettings keep;
  keep.line_ends = LineEndRule::kCrLf;
  keep.keep_unknown_codes = true;
  for (const auto& c : kCases) {
    for (const std::size_t chunk : {std::size_t{1}, std::size_t{2}, TextReader::kBufferSize}) {
      SCOPED_TRACE(testing::PrintToString(c.input) + " in chunks of " + std::to_string(chunk));
      EXPECT_EQ(c.classic, Decompile(c.input, chunk, 3).output);
      EXPECT_EQ(c.kept, Decompile(c.input, chunk, 3, keep).output);
    }
  }
}

// Writer buffers that every line crosses, and the programs' own.
constexpr std::size_t kWriterSizes[] = {1, 2, 3, 17, 64, TextWriter::kBufferSize};

TEST(DecompileFile, LinesAcrossTheWriterBufferEnd) {
  const std::string codes = Repeat('\x01', 3) + "\x06" "A" ESC "[1;31m" ESC "[10;20H";
  // The 20 bytes of codes grow to 57 bytes of text. As 57 is odd, repeated copies start at every
  // offset within a block of 64 bytes, so the keywords don't keep falling on the same places.
  const std::string code_text = "[PAUSE][PAUSE][PAUSE][USERNAME][HIGH][RED][GOTOXY(10,20)]";
  std::string dense, dense_out;
  for (int i = 0; i < 30000; ++i) {
    dense += codes;
    dense_out += code_text;
  }
  const std::string short_lines = [] {
    std::string text;
    for (int i = 0; i < 3000; ++i) text += "x\x01\r\n";
    return text;
  }();
  const std::string short_out = [] {
    std::string text;
    for (int i = 0; i < 3000; ++i) text += "x[PAUSE]\r\n";
    return text;
  }();
  const struct {
    const char* name;
    std::string input;
    std::string output;
  } kCases[] = {
      // Codes only: no split, one line of 1.7 MB that crosses every buffer end.
      {"dense codes", dense + "\r\n", dense_out + "\r\n"},
      {"after short lines", short_lines + dense + "\r\nend", short_out + dense_out +
                                                                  "\r\nend\r\n"},
      {"short lines", short_lines, short_out},
  };
  for (const auto& c : kCases) {
    for (const std::size_t writer_size : kWriterSizes) {
      for (const std::size_t chunk : {std::size_t{1}, TextReader::kBufferSize}) {
        SCOPED_TRACE(std::string(c.name) + ", writer buffer " + std::to_string(writer_size) +
                     ", reader chunks " + std::to_string(chunk));
        const DecompileRun run = Decompile(c.input, chunk, writer_size);
        // The sizes are compared first and the texts only as true or false, because EXPECT_EQ on
        // the strings would print megabytes when they differ.
        EXPECT_EQ(c.output.size(), run.output.size());
        EXPECT_TRUE(c.output == run.output);
      }
    }
  }
}

TEST(DecompileFile, CopiesCtrlZAndWhatFollows) {
  // The size of 18 takes in the NUL in the middle and also the one that closes the literal. The
  // ^A, the CR LF and the second Ctrl-Z are there because the line decoder or the reader would
  // treat them specially if the tail were not copied raw.
  const std::string sauce = std::string("SAUCE00Title\0\x01\r\n\x1a", 18);
  const struct {
    std::string input;
    std::string output;
    const char* console;
  } kCases[] = {
      // The last line before the Ctrl-Z gets its CR LF; the rest is not converted.
      {"a\x01\r\nb\x1a" + sauce, "a[PAUSE]\r\nb\r\n\x1a" + sauce,
       "  Parsing the input file.Done!\n\n"},
      {"a\r\n\x1a", "a\r\n\x1a", "  Parsing the input file.Done!\n\n"},
      {"\x1a", "\x1a", "  Parsing the input file.Done!\n\n"},
      {"\x1a" "a\x06" "A\r\n", "\x1a" "a\x06" "A\r\n", "  Parsing the input file.Done!\n\n"},
      // A Ctrl-Z inside a line ends it there.
      {"ab\x1a" "cd\r\n", "ab\r\n\x1a" "cd\r\n", "  Parsing the input file.Done!\n\n"},
      {"a\rb\x1a\x1a" "c", "a\r\nb\r\n\x1a\x1a" "c", "  Parsing the input file.Done!\n\n"},
      // The tail makes no dot, however many lines it holds.
      {"1\r\n2\r\n3\r\n4\r\n\x1a" "5\r\n6\r\n", "1\r\n2\r\n3\r\n4\r\n\x1a" "5\r\n6\r\n",
       "  Parsing the input file.Done!\n\n"},
      // The LF of a CR LF before the Ctrl-Z belongs to the line end.
      {"a\r\n\x1a\n", "a\r\n\x1a\n", "  Parsing the input file.Done!\n\n"},
  };
  for (const auto& c : kCases) {
    // For an input that starts "a\r\n\x1a", chunks of three end one read exactly after the line
    // end, and the Ctrl-Z opens the next.
    for (const std::size_t chunk : {std::size_t{1}, std::size_t{3}, TextReader::kBufferSize}) {
      for (const std::size_t writer_size : kWriterSizes) {
        SCOPED_TRACE(testing::PrintToString(c.input) + " in chunks of " +
                     std::to_string(chunk) + ", writer buffer " + std::to_string(writer_size));
        const DecompileRun run = Decompile(c.input, chunk, writer_size);
        EXPECT_EQ(c.output, run.output);
        EXPECT_EQ(c.console, run.console);
      }
    }
  }
  // A tail longer than the writer's buffer.
  const std::string tail = "\x1a" + Repeat('t', TextWriter::kBufferSize * 2 + 7);
  EXPECT_EQ("x\r\n" + tail, Decompile("x" + tail).output);
}

TEST(DecompileFile, WholeBufferReadingWritesWhatTheLineLoopWrites) {
  // Random texts thick with the bytes where lines end and sequences are cut: CR, LF and
  // Ctrl-Z beside ^F, ^K, ESC, strings and numbers, read by each rule in chunks that
  // end lines anywhere, against the same texts read one line at a time. The whole
  // buffer is read by the decompiler's own loop and through the parser's events; the
  // own loop leaves a text's last bytes to the events, so some texts are long.
  const std::string pieces[] = {
      "\r", "\n", "\r\n", "\x1a", "\x06", "\x0b", "\x06" "A", "\x0b" "c", "\x06" "3", "\x01",
      "\x09", ESC, ESC "[", ESC "[1;31m", ESC "[5", ESC "[5;44;1;7m", ESC "[1;2;3;4;5m",
      ESC "[1;5;7;0;1m", ESC "[031m", ESC "[99m", ESC "[1;99m", ESC "[B", ESC "[12D", ESC "[s",
      ESC "]0;t", "\x07", ESC "\\", ESC "[2J", ESC "[2j", ESC "[12;40H", ESC "[12;40f",
      ESC "[;5H", ESC "[3Q", ESC "[1;x", ESC "[?7h", ESC " F", ESC "x", "x", "plain words ",
      "longer plain words that run past one block", "\xb0\xdb\xb2", ";", "9", "m"};
  std::mt19937 random(29);
  for (int round = 0; round < 3000; ++round) {
    std::string input;
    const int count = static_cast<int>(random() % (round % 2 == 0 ? 40 : 200));
    for (int i = 0; i < count; ++i) input += pieces[random() % std::size(pieces)];
    for (const LineEndRule rule :
         {LineEndRule::kCr, LineEndRule::kCrLf, LineEndRule::kCrLfOrLf}) {
      for (const bool keep : {false, true}) {
        DecompileSettings fast;
        fast.line_ends = rule;
        fast.keep_unknown_codes = keep;
        DecompileSettings events = fast;
        events.through_events = true;
        DecompileSettings lines = fast;
        lines.line_at_a_time = true;
        const std::size_t chunk = round % 3 == 0 ? TextReader::kBufferSize : 1 + random() % 9;
        const std::size_t writer_size = kWriterSizes[random() % std::size(kWriterSizes)];
        SCOPED_TRACE(testing::PrintToString(input) + " by rule " +
                     std::to_string(static_cast<int>(rule)) + (keep ? ", kept" : "") +
                     ", chunks of " + std::to_string(chunk) + ", writer buffer " +
                     std::to_string(writer_size));
        const DecompileRun expected = Decompile(input, chunk, writer_size, lines);
        const DecompileRun by_events = Decompile(input, chunk, writer_size, events);
        ASSERT_EQ(expected.output, by_events.output);
        ASSERT_EQ(expected.console, by_events.console);
        const DecompileRun run = Decompile(input, chunk, writer_size, fast);
        ASSERT_EQ(expected.output, run.output);
        ASSERT_EQ(expected.console, run.console);
      }
    }
  }
}

// Any result other than 0 counts as a failed write, and the test expects this same number back in
// the IoFailure.
class FailingSink : public ByteSink {
 public:
  int Write(const char*, std::size_t) override { return 28; }
};

// Only a text that is exactly one dot fails, so the opening message gets through. This relies on
// the conversion loop writing each progress dot in a call of its own.
class FailingConsole : public CapturedConsole {
 public:
  int Write(std::string_view text) override {
    if (text == ".") return 32;
    return CapturedConsole::Write(text);
  }
};

TEST(DecompileFile, HandsBackTheFailedCallInsteadOfEndingTheProcess) {
  const std::string input = Repeat('x', 100) + "\r\n" + "1\r\n2\r\n3\r\n4\r\n5\r\n";
  {
    TextReader reader(std::make_unique<MemorySource>(input));
    // The buffer of 16 bytes is smaller than the first line of 100, so the sink is called, and
    // fails, while that line is being converted.
    TextWriter writer(std::make_unique<FailingSink>(), 16);
    CapturedConsole console;
    const IoFailure failure = DecompileFile(reader, writer, console);
    EXPECT_EQ(28, failure.error);
    EXPECT_EQ(site::kDecompilerWrite.offset, failure.site.offset);
    // The first line fails before any dot.
    EXPECT_EQ("  Parsing the input file.", console.text());
  }
  {
    std::string out;
    TextReader reader(std::make_unique<MemorySource>(input));
    TextWriter writer(std::make_unique<StringSink>(&out));
    // Here the output works and the fifth of the six lines brings the first dot, so the error must
    // carry the console's site and not the writer's.
    FailingConsole console;
    const IoFailure failure = DecompileFile(reader, writer, console);
    EXPECT_EQ(32, failure.error);
    EXPECT_EQ(site::kConsoleWrite.offset, failure.site.offset);
  }
  // The process goes on, and the next conversion is whole.
  EXPECT_EQ("[PAUSE]\r\n", Decompile("\x01").output);
}

// The expected texts are made one after another before any thread starts. Each input carries its
// thread's number on every line, so bytes that strayed from one conversion into another would
// show. The small chunk and buffer sizes make each conversion pass through many reads and writes.
TEST(DecompileFile, ConversionsRunSideBySideInThreads) {
  constexpr int kThreads = 8;
  std::vector<std::string> inputs, expected;
  for (int t = 0; t < kThreads; ++t) {
    std::string input;
    for (int line = 0; line < 300; ++line) {
      input += std::to_string(t) + "\x06" "A" ESC "[1;31m" ESC "[?7h" +
               Repeat('z', static_cast<std::size_t>(line % 40)) + ESC "[" +
               std::to_string(line % 100) + "C\r\n";
    }
    inputs.push_back(input + "\x1a" "SAUCE");
    expected.push_back(Decompile(inputs.back(), 7, 17).output);
  }
  // The vector has its full size before the threads start, and each thread assigns only its own
  // element, so no lock is needed.
  std::vector<std::string> results(kThreads);
  std::vector<std::thread> threads;
  for (int t = 0; t < kThreads; ++t) {
    // The index is captured by value because the loop goes on changing it; the vectors are
    // captured by reference and outlive the threads, which are joined below.
    threads.emplace_back([&inputs, &results, t] {
      for (int round = 0; round < 5; ++round) results[t] = Decompile(inputs[t], 7, 17).output;
    });
  }
  for (std::thread& thread : threads) thread.join();
  for (int t = 0; t < kThreads; ++t) EXPECT_TRUE(expected[t] == results[t]) << t;
}

}  // namespace
}  // namespace vorn
