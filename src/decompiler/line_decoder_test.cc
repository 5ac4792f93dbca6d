#include "decompiler/line_decoder.h"

#include <memory>
#include <string>
#include <vector>

#include "gtest/gtest.h"
#include "shell/console_out.h"
#include "text/line_file.h"

namespace vorn {
namespace {

#define ESC "\x1b"

using Lines = std::vector<std::string>;

// The output lines one compiled line gives: the parts written by splits, then the rest.
Lines DecodeToLines(std::string_view compiled) {
  Lines lines;
  std::string decoded;
  DecodeCompiledLine(compiled, decoded,
                     [&lines](const std::string& part) { lines.push_back(part); });
  lines.push_back(decoded);
  return lines;
}

std::string Repeat(char c, std::size_t count) { return std::string(count, c); }

TEST(DecodeCompiledLine, Codes) {
  const struct {
    std::string compiled;
    std::string decoded;
  } kCases[] = {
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
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(testing::PrintToString(c.compiled));
    EXPECT_EQ(Lines{c.decoded}, DecodeToLines(c.compiled));
  }
}

TEST(DecodeCompiledLine, ControlFOrKLastOnTheLineAddsNothing) {
  // Views that stop right after the code byte: a look past the line's end would
  // find the letter behind it.
  for (const std::string whole : {"ab\x06" "A", "ab\x0b" "A", "\x06" "A"}) {
    const std::string_view line(whole.data(), whole.size() - 1);
    SCOPED_TRACE(testing::PrintToString(std::string(line)));
    EXPECT_EQ(Lines{std::string(line.substr(0, line.size() - 1))}, DecodeToLines(line));
  }
}

TEST(DecodeCompiledLine, BytesOutsideTheCodesAreCopied) {
  std::string plain = std::string("\0\x08\x09\x0a\x0e\x10\x19\x1c\x1f\x7f", 10);
  for (int byte = 128; byte <= 255; ++byte) plain.push_back(static_cast<char>(byte));
  EXPECT_EQ(Lines{plain}, DecodeToLines(plain));
}

TEST(DecodeCompiledLine, LongLinesSplitAfterAPlainCharacter) {
  const std::string a218 = Repeat('a', 218);
  const struct {
    const char* name;
    std::string compiled;
    Lines lines;
  } kCases[] = {
      {"220 plain", Repeat('x', 220), {Repeat('x', 220)}},
      {"221 plain", Repeat('x', 221), {Repeat('x', 221), ""}},
      {"255 plain", Repeat('x', 255), {Repeat('x', 221), Repeat('x', 34)}},
      {"600 plain",
       Repeat('x', 600),
       {Repeat('x', 221), Repeat('x', 221), Repeat('x', 158)}},
      {"no split while the last step was a code",
       a218 + "\x06" "A" "\x06" "B" "\x06" "D" "yz",
       {a218 + "[USERNAME][CITYSTAT][BUSPHONE]y", "z"}},
      {"a code as the 221st character",
       Repeat('x', 220) + "\x01" "yz",
       {Repeat('x', 220) + "[PAUSE]y", "z"}},
      // Codes past the threshold are never cut, however long the line grows.
      {"keywords carry the line past 255",
       Repeat('x', 220) + ESC "[1234567890123;1234567890123H" ESC "[0;1;33;44m" +
           "\x06" "A\x06" "A\x06" "A\x06" "A\x06" "A" "yz",
       {Repeat('x', 220) + "[GOTOXY(1234567890123,1234567890123)]" +
            "[RESET][HIGH][YELLOW][BLUEBK]" +
            "[USERNAME][USERNAME][USERNAME][USERNAME][USERNAME]y",
        "z"}},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(c.lines, DecodeToLines(c.compiled));
  }
}

struct DecompileRun {
  std::string console;
  std::string output;
};

DecompileRun Decompile(const std::string& input, std::size_t chunk = TextReader::kBufferSize,
                       std::size_t writer_size = TextWriter::kBufferSize) {
  DecompileRun run;
  TextReader reader(std::make_unique<MemorySource>(input, chunk));
  TextWriter writer(std::make_unique<StringSink>(&run.output), writer_size);
  CapturedConsole console;
  EXPECT_TRUE(DecompileFile(reader, writer, console));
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
      input += Repeat('l', static_cast<std::size_t>(i % 5) * 40) + "\r\n";
      output += Repeat('l', static_cast<std::size_t>(i % 5) * 40) + "\r\n";
    }
    const DecompileRun run = Decompile(input);
    EXPECT_EQ(c.console, run.console);
    EXPECT_EQ(output, run.output);
  }
}

TEST(DecompileFile, WritesEveryLineWithCrLf) {
  const struct {
    std::string input;
    std::string output;
  } kCases[] = {
      {"", ""},
      {"\r\n", "\r\n"},
      {"a\r\n\r\nb", "a\r\n\r\nb\r\n"},
      {"Hi \x06" "A\rbare\nLF\r\n", "Hi [USERNAME]\r\nbare\nLF\r\n"},
      // A Ctrl-Z ends the input; the rest is never read.
      {"a\x01\r\nb\x1a" "c\x06" "A\r\nd\r\n", "a[PAUSE]\r\nb\r\n"},
      {"\x1a" "a\r\n", ""},
      {Repeat('x', 255) + "\r\nend",
       Repeat('x', 221) + "\r\n" + Repeat('x', 34) + "\r\nend\r\n"},
  };
  for (const auto& c : kCases) {
    for (const std::size_t chunk : {std::size_t{1}, TextReader::kBufferSize}) {
      SCOPED_TRACE(testing::PrintToString(c.input) + " in chunks of " +
                   std::to_string(chunk));
      EXPECT_EQ(c.output, Decompile(c.input, chunk).output);
    }
  }
}

// Writer buffers that every line crosses, and the programs' own.
constexpr std::size_t kWriterSizes[] = {1, 2, 3, 17, 64, TextWriter::kBufferSize};

TEST(DecompileFile, LinesAcrossTheWriterBufferEnd) {
  const std::string codes = Repeat('\x01', 3) + "\x06" "A" ESC "[1;31m" ESC "[10;20H";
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
        EXPECT_EQ(c.output.size(), run.output.size());
        EXPECT_TRUE(c.output == run.output);
      }
    }
  }
}

}  // namespace
}  // namespace vorn
