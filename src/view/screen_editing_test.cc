// Erasing.
#include "view/screen_model.h"

#include <gtest/gtest.h>

#include <string>

#include "view/screen_test_support.h"

namespace vorn {
namespace screen_test {
namespace {

TEST(ScreenEditing, ErasedCellsTakeTheCurrentColours) {
  // Each case: rows "abc"/"def"/"ghi", cursor at row 2 column 2, a red background, then
  // one erase; the rows and the cells that took the red background (R) after it.
  const struct {
    const char* name;
    void (*erase)(ScreenModel&);
    const char* rows[3];
    const char* red[3];
  } kCases[] = {
      {"CLREOL", [](ScreenModel& m) { Keyword(m, "CLREOL"); },
       {"abc", "d", "ghi"}, {"...", ".RR", "..."}},
      {"ESC[1K", [](ScreenModel& m) { Csi(m, "1", 'K'); },
       {"abc", "  f", "ghi"}, {"...", "RR.", "..."}},
      {"ESC[2K", [](ScreenModel& m) { Csi(m, "2", 'K'); },
       {"abc", "", "ghi"}, {"...", "RRR", "..."}},
      {"ESC[J", [](ScreenModel& m) { Csi(m, "", 'J'); },
       {"abc", "d", ""}, {"...", ".RR", "RRR"}},
      {"ESC[1J", [](ScreenModel& m) { Csi(m, "1", 'J'); },
       {"", "  f", "ghi"}, {"RRR", "RR.", "..."}},
      {"CLRSCN", [](ScreenModel& m) { Keyword(m, "CLRSCN"); },
       {"", "", ""}, {"RRR", "RRR", "RRR"}},
      {"ESC[5J", [](ScreenModel& m) { Csi(m, "5", 'J'); },
       {"abc", "def", "ghi"}, {"...", "...", "..."}},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.name);
    ScreenModel m = Screen(3, 4);
    m.OnText("abcdefghi");
    Keyword(m, "GOTOXY", "2", "2");
    Colours(m, {"REDBK"});
    c.erase(m);
    for (int row = 0; row < 3; ++row) {
      EXPECT_EQ(c.rows[row], Row(m, row)) << "row " << row;
      std::string red;
      for (int column = 0; column < 3; ++column) {
        red += m.grid().At(row, column).attribute == 0x47 ? 'R' : '.';
      }
      EXPECT_EQ(c.red[row], red) << "row " << row;
    }
  }
}

TEST(ScreenEditing, ClearScreenHomesTheCursor) {
  ScreenModel m = Screen();
  Keyword(m, "GOTOXY", "10", "10");
  Keyword(m, "CLRSCN");
  EXPECT_EQ("0,0", Cursor(m));
  Keyword(m, "GOTOXY", "10", "10");
  m.ClearScreen();
  EXPECT_EQ("0,0", Cursor(m));
  // ESC[2J as a foreign form (ESC[02J) does the same.
  Keyword(m, "GOTOXY", "10", "10");
  Csi(m, "02", 'J');
  EXPECT_EQ("0,0", Cursor(m));
}

// A clear erases only the rows drawn since the last one; whatever was drawn, scrolled in
// or grown before it, in whatever colours, must still read as a full clear.
TEST(ScreenEditing, ClearsEraseEverythingDrawnBefore) {
  for (const int rows : {5, 0}) {
    ScreenModel m = Screen(6, rows);
    auto expect_blank = [&](std::uint8_t attribute, int height, const char* when) {
      ScreenGrid want;
      want.columns = 6;
      want.rows = height;
      want.cells.assign(static_cast<std::size_t>(height) * 6, Cell{' ', attribute});
      want.cells[0] = Cell{'z', attribute};
      m.OnText("z");
      EXPECT_EQ(want.rows, m.grid().rows) << rows << " " << when;
      EXPECT_TRUE(want.cells == m.grid().cells) << rows << " " << when;
      EXPECT_EQ("0,1", Cursor(m)) << rows << " " << when;
    };
    Keyword(m, "GOTOXY", "3", "2");
    m.OnText("a");
    Csi(m, "2", 'J');
    Keyword(m, "GOTOXY", "5", "1");
    Csi(m, "41", 'm');
    m.OnText("b");  // red, on a row the first clear did not see drawn
    Csi(m, "0", 'm');
    m.LineEnd();  // a fixed screen scrolls here
    Csi(m, "44", 'm');
    Csi(m, "2", 'J');
    const int height = m.grid().rows;
    expect_blank(0x17, height, "blue clear");
    Keyword(m, "GOTOXY", "8", "1");  // a canvas grows by rows blank in the default colours
    Csi(m, "2", 'J');
    const int grown = m.grid().rows;
    EXPECT_EQ(rows == 0 ? 8 : 5, grown);
    expect_blank(0x17, grown, "blue clear after growing");
    Keyword(m, "GOTOXY", "99", "1");
    m.LineEnd();  // scrolls in a blue row at the bottom
    Csi(m, "0", 'm');
    m.ClearScreen();
    expect_blank(kDefaultAttribute, m.grid().rows, "default clear");
    Csi(m, "44", 'm');
    Keyword(m, "GOTOXY", "99", "1");
    m.LineEnd();  // a blue row in, by scrolling or growing
    Keyword(m, "GOTOXY", "2", "3");
    Csi(m, "", 'K');  // blue cells, no glyph
    Csi(m, "0", 'm');
    m.ClearScreen();
    expect_blank(kDefaultAttribute, m.grid().rows, "default clear after blue erases");
    m.ClearScreen();
    m.ClearScreen();
    Csi(m, "44", 'm');
    Csi(m, "", 'K');
    m.ClearScreen();
    expect_blank(0x17, m.grid().rows, "blue clear after clears");
    m.ClearScreen();
    Keyword(m, "GOTOXY", "5", "2");
    m.OnText("q");
    m.LineEnd();  // a fixed screen scrolls the drawn row up
    Csi(m, "2", 'J');
    expect_blank(0x17, m.grid().rows, "blue clear after a scroll");
  }
}

#define E "\x1b["

// Each row from the manual's text of its sequence (defaults, 0, clamping, the margins),
// or, where the manual is silent, from the standard it names.
TEST(ScreenEditing, CtermEditingSequences) {
  const std::string f = Filled();
  const std::string r0 = kR0, r1 = kR1, r2 = kR2, r3 = kR3, r4 = kR4;
  const ScreenCase kCases[] = {
      {"ICH 2", f + E "1;4H" E "2@", {"abc  defgh", r1, r2, r3, r4}, "0,3"},
      {"ICH default 1", f + E "1;4H" E "@", {"abc defghi"}, "0,3"},
      {"ICH 0 is 1", f + E "1;4H" E "0@", {"abc defghi"}, "0,3"},
      {"ICH 65535 stops at the edge", f + E "1;4H" E "65535@", {"abc", r1}, "0,3"},
      {"DCH 2", f + E "1;4H" E "2P", {"abcfghij", r1}, "0,3"},
      {"DCH 99", f + E "1;4H" E "99P", {"abc", r1}, "0,3"},
      {"ECH 2", f + E "1;4H" E "2X", {"abc  fghij", r1}, "0,3"},
      {"ECH default 1", f + E "1;4H" E "X", {"abc efghij", r1}, "0,3"},
      {"ECH never past the line end", f + E "1;4H" E "99X", {"abc", r1}, "0,3"},
      {"IL 2 pushes rows off the bottom, cursor to the line home (ECMA-48)",
       f + E "2;5H" E "2L", {r0, "", "", r1, r2}, "1,0"},
      {"IL inside the margins", f + E "2;4r" E "3H" E "L", {r0, r1, "", r2, r4}, "2,0"},
      {"IL outside the margins does nothing", f + E "2;3r" E "5;3H" E "L",
       {r0, r1, r2, r3, r4}, "4,2"},
      {"IL 65535 blanks the region", f + E "2;4r" E "2H" E "65535L", {r0, "", "", "", r4},
       "1,0"},
      {"DL 2", f + E "2H" E "2M", {r0, r3, r4, "", ""}, "1,0"},
      {"DL inside the margins", f + E "2;4r" E "2H" E "M", {r0, r2, r3, "", r4}, "1,0"},
      {"DL outside the margins does nothing", f + E "3;4r" E "1H" E "M",
       {r0, r1, r2, r3, r4}, "0,0"},
      {"SU 2", f + E "2S", {r2, r3, r4, "", ""}, nullptr},
      {"SU inside the margins", f + E "2;4r" E "S", {r0, r2, r3, "", r4}, nullptr},
      {"SU 65535", f + E "65535S", {"", "", "", "", ""}, nullptr},
      {"SD default 1", f + E "T", {"", r0, r1, r2, r3}, nullptr},
      {"SD inside the margins", f + E "2;4r" E "T", {r0, "", r1, r2, r4}, nullptr},
      {"SL 2 shifts the whole screen", f + E "2 @",
       {"cdefghij", "CDEFGHIJ", "23456789", "mnopqrst", "MNOPQRST"}, nullptr},
      {"SR default 1", f + E " A",
       {" abcdefghi", " ABCDEFGHI", " 012345678", " klmnopqrs", " KLMNOPQRS"}, nullptr},
      {"REP 3", f + E "1;1Hx" E "3b", {"xxxxefghij"}, "0,4"},
      {"REP repeats the glyph before a sequence", f + E "1;1Hx" E "31m" E "b", {"xxcdefghij"},
       "0,2"},
      {"RI at the top scrolls down", f + E "1;5H\x1bM", {"", r0, r1, r2, r3}, "0,4"},
      {"RI at the top margin scrolls the region", f + E "2;4r" E "2H\x1bM",
       {r0, "", r1, r2, r4}, "1,0"},
      {"RI above the top margin stops at the top", f + E "3;4r" E "1H\x1bM",
       {r0, r1, r2, r3, r4}, "0,0"},
      {"LF at the bottom margin scrolls the region", f + E "2;4r" E "4H\n",
       {r0, r2, r3, "", r4}, "3,0"},
      {"LF below the margins on the last row does nothing", f + E "2;3r" E "5H\n",
       {r0, r1, r2, r3, r4}, "4,0"},
      {"NEL at the bottom margin", f + E "2;4r" E "4;5H\x1b" "E", {r0, r2, r3, "", r4}, "3,0"},
      {"a wrap at the bottom margin scrolls the region", f + E "1;3r" E "3;10Hx",
       {r1, "012345678x", "", r3, r4}, "2,0"},
      {"DECSTBM bottom past the screen is the last row", f + E "2;99r" E "2H\x1bM",
       {r0, "", r1, r2, r3}, "1,0"},
      {"DECSTBM top not above bottom is ignored (VT100)", f + E "4;2r" E "2H" E "L",
       {r0, "", r1, r2, r3}, "1,0"},
      {"DECSTBM of one row is ignored", f + E "3;3r" E "2H" E "L", {r0, "", r1, r2, r3},
       "1,0"},
      {"DECSLRM: IL inside the left and right margins", f + E "?69h" E "3;6s" E "2;4H" E "L",
       {r0, "AB    GHIJ", "01CDEF6789", "kl2345qrst", "KLmnopQRST"}, "1,2"},
      {"DECSLRM: DCH stops at the right margin", f + E "?69h" E "3;6s" E "1;4H" E "P",
       {"abcef ghij", r1}, "0,3"},
      {"DECSLRM: DCH outside the margins does nothing", f + E "?69h" E "3;6s" E "1;8H" E "P",
       {r0, r1}, "0,7"},
      {"DECSLRM: ICH stops at the right margin", f + E "?69h" E "3;6s" E "1;4H" E "@",
       {"abc deghij", r1}, "0,3"},
      {"DECSLRM: ECH erases across the margins", f + E "?69h" E "3;6s" E "1;4H" E "5X",
       {"abc     ij", r1}, "0,3"},
      {"CSI s without ?69 sets no margins", f + E "3;6s" E "2;4H" E "L",
       {r0, "", r1, r2, r3}, "1,0"},
      {"DECSLRM 0 keeps a margin (XTerm)", f + E "?69h" E "3;6s" E "0;8s" E "1;4H" E "P",
       {"abcefgh ij", r1}, "0,3"},
      {"ESC c resets everything and clears", f + E "2;4r" E "44m\x1b" "c" E "3H" E "L",
       {"", "", "", "", ""}, "2,0"},
  };
  for (const ScreenCase& c : kCases) ExpectScreen(c, 10, 5);
}

// REP and drawing the glyph as many times give the same screen, however far the count
// goes past a screenful.
TEST(ScreenEditing, RepeatIsDrawingThatManyTimes) {
  for (const int count : {1, 9, 10, 11, 49, 50, 51, 60, 61, 69, 70, 71, 1000, 65535}) {
    for (const char* start : {"", E "3;7H", E "2;4r" E "4;2H", E "?7l" E "3;8H"}) {
      ScreenModel repeated = Screen(10, 5);
      ScreenModel drawn = Screen(10, 5);
      Feed(repeated, std::string(start) + "x" E + std::to_string(count) + "b");
      Feed(drawn, std::string(start) + std::string(static_cast<std::size_t>(count) + 1, 'x'));
      SCOPED_TRACE(testing::PrintToString(std::string(start)) + " " + std::to_string(count));
      EXPECT_EQ(Rows(drawn), Rows(repeated));
      EXPECT_EQ(Cursor(drawn), Cursor(repeated));
    }
  }
  // Nothing drawn yet: nothing to repeat.
  ScreenModel m = Screen(10, 5);
  Feed(m, E "5b");
  EXPECT_EQ("0,0", Cursor(m));
}

// On a growing canvas the region ends where the canvas does: lines inserted push rows
// off its last row, a scroll up blanks its last rows, and neither grows it.
TEST(ScreenEditing, CanvasMarginsAndScrolls) {
  const ScreenCase kCases[] = {
      {"IL on a canvas", "a\r\nb\r\nc" E "1H" E "L", {"", "a", "b"}, "0,0"},
      {"DL on a canvas", "a\r\nb\r\nc" E "1H" E "M", {"b", "c", ""}, "0,0"},
      {"SU on a canvas", "a\r\nb\r\nc" E "S", {"b", "c", ""}, nullptr},
      {"SD on a canvas", "a\r\nb\r\nc" E "T", {"", "a", "b"}, nullptr},
      {"DECSTBM grows the canvas to its bottom margin", "a" E "2;6r", {"a", "", "", "", "", ""},
       "0,0"},
      {"LF at a canvas's bottom margin scrolls the region", "a" E "1;3r" E "3H\nb\n",
       {"", "b", ""}, "2,1"},
      {"LF at a canvas's end grows it under a top margin only", "a" E "2r" E "1H\n\n\nb",
       {"a", "", "", "b"}, "3,1"},
  };
  for (const ScreenCase& c : kCases) ExpectScreen(c, 10, 0);
}

#undef E

}  // namespace
}  // namespace screen_test
}  // namespace vorn
