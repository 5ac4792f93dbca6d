#include "parse/line_parser.h"

#include <cctype>
#include <iterator>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "gtest/gtest.h"

namespace vorn {
namespace {

#define ESC "\x1b"  // separate literal: "\x1bB" would read as one hex escape

// Bytes as a test shows them: ESC as \e, other bytes outside 0x20-0x7E in hex.
std::string Shown(std::string_view bytes) {
  std::string shown;
  for (const char c : bytes) {
    const unsigned char b = static_cast<unsigned char>(c);
    if (b == kEsc) {
      shown += "\\e";
    } else if (b < 0x20 || b > 0x7E) {
      static const char kHex[] = "0123456789abcdef";
      shown += "\\x";
      shown += kHex[b >> 4];
      shown += kHex[b & 15];
    } else {
      shown += c;
    }
  }
  return shown;
}

std::string NameOf(KeywordId id) { return id == 0 ? "-" : KeywordById(id).name; }

// Writes each event in a compact form, and keeps the bytes they cover.
struct Recorder {
  std::string events;
  std::string covered;

  void Add(const std::string& event, std::string_view bytes) {
    if (!events.empty()) events += ' ';
    events += event;
    covered += bytes;
  }
  void OnText(std::string_view run) { Add("T(" + Shown(run) + ")", run); }
  void OnControl(const ControlEvent& e) {
    EXPECT_EQ(std::string(1, static_cast<char>(e.byte)), e.bytes);
    Add("C(" + NameOf(e.keyword) + ")", e.bytes);
  }
  void OnHostCode(const HostCodeEvent& e) {
    EXPECT_EQ(e.lead, static_cast<unsigned char>(e.bytes[0]));
    EXPECT_EQ(e.letter, static_cast<unsigned char>(e.bytes[1]));
    Add(std::string(e.lead == kControlF ? "F(" : "K(") + NameOf(e.keyword) + "," +
            Shown(std::string(1, static_cast<char>(e.letter))) + ")",
        e.bytes);
  }
  void OnScreen(const ScreenEvent& e) {
    std::string text = "S(";
    for (int i = 0; i < ScreenEvent::kMaxKeywords; ++i) {
      if (i < e.count) {
        if (i > 0) text += ' ';
        text += NameOf(e.keywords[i]);
      } else {
        EXPECT_EQ(0, e.keywords[i]) << "unused keyword places hold 0";
      }
    }
    if (!e.numbers[0].empty()) text += " " + std::string(e.numbers[0]);
    if (!e.numbers[1].empty()) text += "," + std::string(e.numbers[1]);
    Add(text + ")", e.bytes);
  }
  void OnForeign(const ForeignEvent& e) {
    std::string text;
    switch (e.kind) {
      case ForeignKind::kCsi:
        text = "csi(" + std::string(e.private_marker ? 1 : 0, e.private_marker) + "|" +
               Shown(e.parameters) + "|" + Shown(e.intermediates) + "|" +
               std::string(e.final_byte ? 1 : 0, e.final_byte) + ")";
        break;
      case ForeignKind::kString:
        text = "str(" + Shown(e.parameters) + ")";
        break;
      case ForeignKind::kEscape:
        text = "esc(" + Shown(e.intermediates) + "|" +
               std::string(e.final_byte ? 1 : 0, e.final_byte) + ")";
        break;
      case ForeignKind::kLoneEsc:
        text = "lone";
        break;
    }
    Add(text, e.bytes);
  }
};

// Parses the line by both paths from a buffer of exactly its size (so that a read past
// its end is seen by the sanitizers), checks that they agree and that the events cover
// the line's bytes in order, and returns the events.
std::string CheckedEvents(const std::string& line) {
  const std::unique_ptr<char[]> exact(new char[line.size()]);
  line.copy(exact.get(), line.size());
  const std::string_view view(exact.get(), line.size());
  Recorder usual, plain;
  ParseLine(view, usual);
  ParseLinePlain(view, plain);
  EXPECT_EQ(plain.events, usual.events) << "the usual path and the plain path differ";
  // Only a ^F or ^K last on the line covers no bytes.
  if (usual.covered != line) {
    EXPECT_EQ(line.substr(0, usual.covered.size()), usual.covered);
    EXPECT_EQ(usual.covered.size() + 1, line.size()) << "only a last ^F or ^K is uncovered";
  }
  return usual.events;
}

struct Case {
  const char* line;
  const char* events;
  // Whether the sequence's extent runs to the end of the line whatever follows (an
  // unterminated string): then it is not tried again with text after it.
  bool runs_to_end = false;
};

// Each case alone on its line, and again with a code and 40 bytes after it: the usual
// shapes are read from the line itself there, and from a padded copy near its end.
void CheckCases(const Case* cases, std::size_t count) {
  for (std::size_t i = 0; i < count; ++i) {
    const Case& c = cases[i];
    SCOPED_TRACE(Shown(c.line));
    EXPECT_EQ(c.events, CheckedEvents(c.line));
    if (c.runs_to_end) continue;
    const std::string tail(40, 'x');
    EXPECT_EQ(std::string(c.events) + (*c.events ? " " : "") + "C(PAUSE) T(" + tail + ")",
              CheckedEvents(std::string(c.line) + "\x01" + tail));
  }
}

TEST(ParseLine, TextAndHostCodes) {
  const Case kCases[] = {
      {"", ""},
      {"Hello", "T(Hello)"},
      {"Hello\x01world", "T(Hello) C(PAUSE) T(world)"},
      {"\x01\x02\x03\x04\x05\x07\x0c\x17\x18",
       "C(PAUSE) C(ABORTOFF) C(ABORTON) C(MOREON) C(MOREOFF) C(BELL) C(CLS) C(WAIT) "
       "C(SHELL)"},
      // Control bytes without a code, a bare LF and bytes above 127 are text.
      {"\x08\t\n\x0e\x1f\x7f\x80\xff", "T(\\x08\\x09\\x0a\\x0e\\x1f\\x7f\\x80\\xff)"},
      {"\x06" "A" "\x06" "a", "F(USERNAME,A) F(USERNAME,a)"},
      {"\x0b" "z" "\x0b" "2" "\x06" "0", "K(CURFNAME,z) K(CURFAREA,2) F(FSED,0)"},
      // No row: an event with no keyword, both bytes consumed.
      {"a\x06" "3b", "T(a) F(-,3) T(b)"},
      {"\x0b@", "K(-,@)"},
      // The byte after ^F or ^K belongs to the pair, whatever it is.
      {"\x06\x01X", "F(-,\\x01) T(X)"},
      {"\x0b\x0b" "A", "K(-,\\x0b) T(A)"},
      {"\x06" ESC "[1m", "F(-,\\e) T([1m)"},
  };
  CheckCases(kCases, std::size(kCases));
}

TEST(ParseLine, ControlFOrKLastOnTheLineMakesNoEvent) {
  EXPECT_EQ("T(ab)", CheckedEvents("ab\x06"));
  EXPECT_EQ("", CheckedEvents("\x0b"));
  EXPECT_EQ("F(USERNAME,A) T(b)", CheckedEvents("\x06" "Ab\x06"));
}

TEST(ParseLine, NulIsText) {
  EXPECT_EQ("T(a\\x00b) C(PAUSE)", CheckedEvents(std::string("a\0b\x01", 4)));
}

TEST(ParseLine, RecognisedSequences) {
  const Case kCases[] = {
      {ESC "[2J", "S(CLRSCN)"},
      {ESC "[s", "S(SAVECSR)"},
      {ESC "[u", "S(RESTCSR)"},
      {ESC "[H", "S(HOME)"},
      {ESC "[m", "S(NORMAL)"},
      {ESC "[K", "S(CLREOL)"},
      // Moves without a number, as the compiler writes [UP].
      {ESC "[A" ESC "[B" ESC "[C" ESC "[D", "S(UP) S(DOWN) S(RIGHT) S(LEFT)"},
      {ESC "[5A", "S(UP 5)"},
      {ESC "[05B", "S(DOWN 05)"},
      {ESC "[123C", "S(RIGHT 123)"},
      {ESC "[999D", "S(LEFT 999)"},
      {ESC "[1;2H", "S(GOTOXY 1,2)"},
      {ESC "[001;080H", "S(GOTOXY 001,080)"},
      {ESC "[255;999H", "S(GOTOXY 255,999)"},
      {ESC "[31m", "S(RED)"},
      {ESC "[1;31m", "S(HIGH RED)"},
      {ESC "[33;1m", "S(YELLOW HIGH)"},
      {ESC "[0;1;33;44m", "S(RESET HIGH YELLOW BLUEBK)"},
      {ESC "[5;7;30;47m", "S(BLINK REVERSE BLACK WHITEBK)"},
      // Colour numbers count by value.
      {ESC "[01m", "S(HIGH)"},
      {ESC "[000m", "S(RESET)"},
      {ESC "[040;007m", "S(BLACKBK REVERSE)"},
      {ESC "[0m", "S(RESET)"},
      // Touching sequences are events of their own.
      {ESC "[1m" ESC "[31mX", "S(HIGH) S(RED) T(X)"},
  };
  CheckCases(kCases, std::size(kCases));
}

TEST(ParseLine, ForeignControlSequences) {
  const Case kCases[] = {
      // Other final letters, or the other letter case.
      {ESC "[S", "csi(|||S)"},
      {ESC "[M", "csi(|||M)"},
      {ESC "[f", "csi(|||f)"},
      {ESC "[2j", "csi(|2||j)"},
      {ESC "[h" ESC "[k" ESC "[U", "csi(|||h) csi(|||k) csi(|||U)"},
      {ESC "[a" ESC "[5b", "csi(|||a) csi(|5||b)"},
      {ESC "[b" ESC "[c" ESC "[d", "csi(|||b) csi(|||c) csi(|||d)"},
      {ESC "[123c" ESC "[999d", "csi(|123||c) csi(|999||d)"},
      {ESC "[S" ESC "[U", "csi(|||S) csi(|||U)"},
      {ESC "[0;1;33;44M", "csi(|0;1;33;44||M)"},
      {ESC "[31M", "csi(|31||M)"},
      {ESC "[1;2h", "csi(|1;2||h)"},
      // Other numbers with known finals.
      {ESC "[J" ESC "[0J" ESC "[02J" ESC "[25J",
       "csi(|||J) csi(|0||J) csi(|02||J) csi(|25||J)"},
      {ESC "[0K", "csi(|0||K)"},
      {ESC "[5H", "csi(|5||H)"},
      {ESC "[1;2;3H", "csi(|1;2;3||H)"},
      {ESC "[1;2f", "csi(|1;2||f)"},
      {ESC "[2;3A", "csi(|2;3||A)"},
      // Empty or longer numbers.
      {ESC "[;5H", "csi(|;5||H)"},
      {ESC "[5;H", "csi(|5;||H)"},
      {ESC "[1000A", "csi(|1000||A)"},
      {ESC "[1;1000H", "csi(|1;1000||H)"},
      {ESC "[0031m", "csi(|0031||m)"},
      {ESC "[1;;5m", "csi(|1;;5||m)"},
      {ESC "[;1m", "csi(|;1||m)"},
      {ESC "[1;m", "csi(|1;||m)"},
      // Colour lists with a number that has no keyword, or with five numbers.
      {ESC "[4m", "csi(|4||m)"},
      {ESC "[1;4m", "csi(|1;4||m)"},
      {ESC "[22m", "csi(|22||m)"},
      {ESC "[90m", "csi(|90||m)"},
      {ESC "[38;5;28m", "csi(|38;5;28||m)"},
      {ESC "[0;1;33;44;5mX", "csi(|0;1;33;44;5||m) T(X)"},
      {ESC "[1:31m", "csi(|1:31||m)"},
      // Private markers and intermediates.
      {ESC "[?7h", "csi(?|7||h)"},
      {ESC "[=7h", "csi(=|7||h)"},
      {ESC "[>c", "csi(>|||c)"},
      {ESC "[<1;2m", "csi(<|1;2||m)"},
      {ESC "[?25l" ESC "[?25h", "csi(?|25||l) csi(?|25||h)"},
      {ESC "[ A", "csi(|| |A)"},
      {ESC "[1 q", "csi(|1| |q)"},
      {ESC "[0!$p", "csi(|0|!$|p)"},
      // A parameter byte after the intermediates is no final: the extent stops there.
      {ESC "[1 2m", "csi(|1| |) T(2m)"},
      // Cut short by a byte the extent does not allow, which is parsed as usual.
      {ESC "[1;2\x01" "X", "csi(|1;2||) C(PAUSE) T(X)"},
      {ESC "[1;31" "\x06" "A", "csi(|1;31||) F(USERNAME,A)"},
      {ESC "[5\x80" "x", "csi(|5||) T(\\x80x)"},
      {ESC "[" ESC "[1m", "csi(|||) S(HIGH)"},
      {ESC "[ \x7f", "csi(|| |) T(\\x7f)"},
      {ESC "[1;31\r", "csi(|1;31||) T(\\x0d)"},
  };
  CheckCases(kCases, std::size(kCases));
}

TEST(ParseLine, ForeignSequencesCutByTheLineEnd) {
  // The same shapes, with nothing after them.
  EXPECT_EQ("csi(|||)", CheckedEvents(ESC "["));
  EXPECT_EQ("csi(|1;2||)", CheckedEvents(ESC "[1;2"));
  EXPECT_EQ("csi(|12||)", CheckedEvents(ESC "[12"));
  EXPECT_EQ("csi(|2||)", CheckedEvents(ESC "[2"));
  EXPECT_EQ("csi(?|7||)", CheckedEvents(ESC "[?7"));
  EXPECT_EQ("csi(|1|  |)", CheckedEvents(ESC "[1  "));
  EXPECT_EQ("esc(( |)", CheckedEvents(ESC "( "));
  EXPECT_EQ("esc((|)", CheckedEvents(ESC "("));
  EXPECT_EQ("T(x) lone", CheckedEvents("x" ESC));
  EXPECT_EQ("str(0;title)", CheckedEvents(ESC "]0;title"));
  EXPECT_EQ("str()", CheckedEvents(ESC "P"));
  EXPECT_EQ("str(a\\e)", CheckedEvents(ESC "]a" ESC));
}

TEST(ParseLine, ForeignEscapes) {
  const Case kCases[] = {
      {ESC "7" ESC "8", "esc(|7) esc(|8)"},
      {ESC "c", "esc(|c)"},
      {ESC "D" ESC "M" ESC "E", "esc(|D) esc(|M) esc(|E)"},
      {ESC "~", "esc(|~)"},
      {ESC "0", "esc(|0)"},
      {ESC "(B" ESC ")0", "esc((|B) esc()|0)"},
      {ESC "#8", "esc(#|8)"},
      {ESC "%G", "esc(%|G)"},
      {ESC "((B", "esc(((|B)"},
      {ESC " F", "esc( |F)"},
      // After the intermediates, a byte outside 0x30-0x7E ends the extent.
      {ESC "(\x01", "esc((|) C(PAUSE)"},
      {ESC "(\x80", "esc((|) T(\\x80)"},
      // Strings end at BEL or ESC backslash, and nothing else.
      {ESC "]0;title\x07" "X", "str(0;title) T(X)"},
      {ESC "]0;title" ESC "\\X", "str(0;title) T(X)"},
      {ESC "P1$r" ESC "\\", "str(1$r)"},
      {ESC "Xsos\x07", "str(sos)"},
      {ESC "^pm\x07", "str(pm)"},
      {ESC "_apc\x07", "str(apc)"},
      {ESC "]a" ESC "b\x01" "c\x06" "A\x07" "d", "str(a\\eb\\x01c\\x06A) T(d)"},
      {ESC "]" ESC "[1m" "\x07", "str(\\e[1m)"},
      {ESC "]unended\x01" "x", "str(unended\\x01x)", true},
      // An ESC before a byte outside 0x20-0x7E stands alone.
      {ESC ESC "[1m", "lone S(HIGH)"},
      {ESC "\x01", "lone C(PAUSE)"},
      {ESC "\x7f" "x", "lone T(\\x7fx)"},
      {ESC "\x80", "lone T(\\x80)"},
      {ESC "\r", "lone T(\\x0d)"},
      {ESC "\x06" "A", "lone F(USERNAME,A)"},
  };
  CheckCases(kCases, std::size(kCases));
}

TEST(ParseLine, EveryByteAfterEscAgreesOnBothPaths) {
  // Two bytes after ESC "[" and after ESC, each of every value, with text behind and at
  // the line's end: both paths give the same events and cover every byte.
  for (int a = 0; a < 256; ++a) {
    for (int b = 0; b < 256; b += 3) {
      for (const char* const introducer : {ESC "[", ESC, ESC "[1;"}) {
        std::string line = introducer;
        line += static_cast<char>(a);
        line += static_cast<char>(b);
        SCOPED_TRACE(Shown(line));
        CheckedEvents(line);
        CheckedEvents(line + "m" + std::string(40, 'y'));
      }
    }
  }
}

TEST(ParseLine, NumbersWithEveryByteAfterThemAgreeOnBothPaths) {
  // Lists of digits and ";" that are recognised, foreign for their numbers, or too long
  // for the masks, each before every byte value, at the line's end and far from it.
  const char* const kNumbers[] = {"2",     "1",       "12",          "123",
                                  "1234",  "007",     "1;31",        ";5",
                                  "12;5;", "1;2;3",   "1;2;3;4",     "1;2;3;4;5",
                                  "0;1;31;44", "99999999999", "999;999;999;999", "1;;2"};
  for (const char* numbers : kNumbers) {
    for (int after = 0; after < 256; ++after) {
      std::string line = ESC "[";
      line += numbers;
      line += static_cast<char>(after);
      SCOPED_TRACE(Shown(line));
      CheckedEvents(line);
      CheckedEvents(line + "m" + std::string(40, 'y'));
      CheckedEvents(line + "\r" ESC "[1m");
    }
  }
}

// Every row of the vocabulary's screen table as the compiler writes it, with numbers of
// every length and letters in both cases, and every colour list of up to four rows:
// the mask path and the plain path give the same events (CheckedEvents compares them),
// alone on the line, and with text after the sequence.
TEST(ParseLine, EveryScreenRowAgreesOnBothPaths) {
  std::vector<std::string> sequences;
  std::vector<std::string> colours;
  for (const KeywordEntry& row : ScreenKeywordTable) {
    if (row.id == kIncludeKeyword) continue;
    for (const char* first : {"", "1", "12", "123", "1234", "007"}) {
      for (const char* second : {"", "2", "34", "567"}) {
        const std::string code = KeywordCode(row.id, first, second);
        sequences.push_back(code);
        std::string lower = code;
        for (char& c : lower) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
        sequences.push_back(lower);
      }
    }
    if (row.sgr >= 0) colours.push_back(std::to_string(row.sgr));
  }
  for (const std::string& a : colours) {
    for (const std::string& b : colours) {
      sequences.push_back(ESC "[" + a + ";" + b + "m");
      sequences.push_back(ESC "[" + a + ";" + b + ";" + a + "m");
      sequences.push_back(ESC "[" + b + ";" + a + ";" + b + ";" + a + "m");
      sequences.push_back(ESC "[" + a + ";" + b + ";" + a + ";" + b + ";" + a + "m");
    }
  }
  for (const std::string& sequence : sequences) {
    SCOPED_TRACE(Shown(sequence));
    CheckedEvents(sequence);
    CheckedEvents(sequence + "x" + std::string(40, 'y'));
    CheckedEvents("ab" + sequence + sequence);
  }
}

TEST(ParseTables, BuiltFromTheVocabulary) {
  const ParseTables& tables = Tables();
  // Every screen keyword but INCLUDE has one way in, and every colour its number.
  for (const KeywordEntry& row : ScreenKeywordTable) {
    if (row.sgr >= 0) {
      EXPECT_EQ(row.id, tables.colour[static_cast<std::size_t>(row.sgr)]);
    }
  }
  for (std::size_t value = 0; value < tables.colour.size(); ++value) {
    if (tables.colour[value] != 0) {
      EXPECT_EQ(static_cast<int>(value), KeywordById(tables.colour[value]).sgr);
    }
  }
  for (const unsigned char byte : {1, 2, 3, 4, 5, 7, 12, 23, 24}) {
    EXPECT_NE(0, tables.single_byte[byte]);
  }
  EXPECT_EQ(0, tables.single_byte[kControlF]);
  EXPECT_TRUE(tables.starts_code[kControlF] && tables.starts_code[kEsc]);
  EXPECT_EQ(tables.after_control_f['Q'], tables.after_control_f['q']);
}

}  // namespace
}  // namespace vorn
