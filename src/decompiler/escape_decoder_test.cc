#include "decompiler/escape_decoder.h"

#include <string>
#include <vector>

#include "decompiler/line_decoder.h"
#include "gtest/gtest.h"

namespace vorn {
namespace {

#define ESC "\x1b"  // separate literal: "\x1bB" would read as one hex escape

// The whole line decoded, so that what a sequence leaves as plain text shows.
std::string DecodeLine(std::string_view compiled) {
  std::string decoded;
  DecodeCompiledLine(compiled, decoded, [](const std::string&) { FAIL() << "split"; });
  return decoded;
}

TEST(DecodeEscape, Sequences) {
  const struct {
    const char* compiled;
    const char* decoded;
  } kCases[] = {
      {ESC "[2J", "[CLRSCN]"},
      {ESC "[2j", "[CLRSCN]"},
      {ESC "[J" "x", "x"},
      {ESC "[0J" "x", "x"},
      {ESC "[25J" "x", "x"},
      {ESC "[s", "[SAVECSR]"},
      {ESC "[S", "[SAVECSR]"},
      {ESC "[u", "[RESTCSR]"},
      {ESC "[U", "[RESTCSR]"},
      {ESC "[h", "[HOME]"},
      {ESC "[H", "[HOME]"},
      {ESC "[m", "[NORMAL]"},
      {ESC "[M", "[NORMAL]"},
      {ESC "[0m", "[RESET]"},
      {ESC "[K", "[CLREOL]"},
      {ESC "[k", "[CLREOL]"},
      {ESC "[0K" "x", "x"},
      // One-step moves, as the compiler writes a move without a number.
      {ESC "[A", "[UP]"},
      {ESC "[b", "[DOWN]"},
      {ESC "[C", "[RIGHT]"},
      {ESC "[d", "[LEFT]"},
      {ESC "[10A", "[UP(10)]"},
      {ESC "[05a", "[UP(05)]"},
      {ESC "[3B", "[DOWN(3)]"},
      {ESC "[40c", "[RIGHT(40)]"},
      {ESC "[999D", "[LEFT(999)]"},
      // 13 digits are kept, the 14th is consumed.
      {ESC "[12345678901234A" "x", "[UP(1234567890123)]x"},
      {ESC "[10;20H", "[GOTOXY(10,20)]"},
      {ESC "[01;002h", "[GOTOXY(01,002)]"},
      {ESC "[5H" "x", "x"},
      {ESC "[1;2;3H" "x", "x"},
      {ESC "[10;20f" "x", "x"},
      // The byte after the ";" always joins the second number.
      {ESC "[1;xH", "[GOTOXY(1,x)]"},
      {ESC "[1;mX" "y", "y"},
      {ESC "[0;1;33;44m", "[RESET][HIGH][YELLOW][BLUEBK]"},
      {ESC "[33;1m", "[YELLOW][HIGH]"},
      {ESC "[1;5;7M", "[HIGH][BLINK][REVERSE]"},
      {ESC "[31m", "[RED]"},
      {ESC "[4m", ""},
      {ESC "[1;4m", "[HIGH]"},
      {ESC "[1;;5m", "[HIGH][RESET]"},
      // The second number may carry blanks, a sign or "$" and hex digits.
      {ESC "[1; 5m", "[HIGH][BLINK]"},
      {ESC "[1;+5m", "[HIGH][BLINK]"},
      {ESC "[1;$25m", "[HIGH][WHITE]"},
      {ESC "[1;\t5m", "[HIGH][RESET]"},
      {ESC "[65566m", "[BLACK]"},
      {ESC "[2147418143m", "[RED]"},
      {ESC "[2147549215m", "[RESET]"},
      // Only the first 13 digits make the value.
      {ESC "[000000000000031m", "[RESET]"},
      {ESC "[0;1;33;44;5mX", "5mX"},
      {ESC "[1;2;;3m", ";3m"},
      {ESC "[1;5;mX", "mX"},
      {ESC ESC "[1m", "[1m"},
      {ESC "X" "abc", "abc"},
      {ESC "[=7h", "7h"},
      {ESC "[5 text", "text"},
      {ESC "[?25l" "x", "25lx"},
      {"A" ESC "[1mB", "A[HIGH]B"},
      {ESC "[1m" ESC "[31m", "[HIGH][RED]"},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(testing::PrintToString(std::string(c.compiled)));
    EXPECT_EQ(c.decoded, DecodeLine(c.compiled));
  }
}

TEST(DecodeEscape, StopsOnTheFinalLetterOrWhereItGaveUp) {
  const struct {
    const char* compiled;
    std::size_t stop;
  } kCases[] = {
      {ESC "[2J", 3},         {ESC "[s", 2},    {ESC "[10;20H", 7},
      {ESC "[0;1;33;44m", 11}, {ESC "X", 1},    {ESC "[=7h", 2},
      {ESC "[1;2;;3m", 5},    {ESC "[5 x", 3},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(testing::PrintToString(std::string(c.compiled)));
    std::string decoded;
    std::size_t pos = 0;
    DecodeEscape(c.compiled, decoded, pos);
    EXPECT_EQ(c.stop, pos);
  }
}

TEST(DecodeEscape, SequenceCutOffByTheLineEndAddsNothing) {
  // Each prefix is decoded as a view into the whole sequence, so a look past the
  // line's end would find the rest of it and show up as a keyword.
  for (const std::string whole :
       {ESC "[2J", ESC "[10A", ESC "[10;20H", ESC "[1;x5H", ESC "[0;1;33;44m",
        ESC "[s", ESC "[12345678901234B"}) {
    for (std::size_t length = 1; length < whole.size(); ++length) {
      const std::string_view line(whole.data(), length);
      SCOPED_TRACE(testing::PrintToString(std::string(line)));
      std::string decoded = "before";
      std::size_t pos = 0;
      DecodeEscape(line, decoded, pos);
      EXPECT_EQ("before", decoded);
      EXPECT_GE(pos, length - 1);  // the line's conversion ends here
      EXPECT_EQ("", DecodeLine(line));
    }
  }
}

TEST(NumberValue, Conversion) {
  const struct {
    const char* text;
    int value;
  } kCases[] = {
      {"0", 0},
      {"31", 31},
      {"0031", 31},
      {"  31", 31},
      {" -5", -5},
      {"+31", 31},
      {"-1", -1},
      {"$1F", 31},
      {"$1f", 31},
      {"-$1", -1},
      // No digits, or anything but the allowed forms, gives 0.
      {"", 0},
      {" ", 0},
      {"+", 0},
      {"-", 0},
      {"$", 0},
      {"x", 0},
      {";5", 0},
      {"3 1", 0},
      {"31 ", 0},
      {"- 5", 0},
      {"$-1", 0},
      {"1F", 0},
      // Only spaces count as leading blanks.
      {"\t31", 0},
      {"\n31", 0},
      // The low 16 bits, as a signed number.
      {"32767", 32767},
      {"32768", -32768},
      {"65535", -1},
      {"65536", 0},
      {"65566", 30},
      {"-32768", -32768},
      {"-65536", 0},
      {"$8000", -32768},
      {"$10000", 0},
      {"$1001F", 31},
      {"2147483647", -1},
      {"-2147483647", 1},
      // Digits above 2^31 - 1 (decimal) or 2^32 - 1 (hex) give 0.
      {"2147483648", 0},
      {"-2147483648", 0},
      {"99999999999999", 0},
      {"$FFFFFFFF", -1},
      {"$100000000", 0},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(testing::PrintToString(std::string(c.text)));
    EXPECT_EQ(c.value, NumberValue(c.text));
  }
}

TEST(ColourKeyword, ValuesWithoutARowGiveNothing) {
  EXPECT_EQ("[RESET]", ColourKeyword(0));
  EXPECT_EQ("[CYANBK]", ColourKeyword(46));
  for (const int value : {-32768, -31, -1, 2, 38, 48, 97, 32767}) {
    SCOPED_TRACE(value);
    EXPECT_EQ("", ColourKeyword(static_cast<std::int16_t>(value)));
  }
}

}  // namespace
}  // namespace vorn
