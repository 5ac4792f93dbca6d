// Cursor moves and positions.
#include "view/screen_model.h"

#include <gtest/gtest.h>

#include <string>

#include "view/screen_test_support.h"

namespace vorn {
namespace screen_test {
namespace {

// Checks where the cursor ends up after moves, absolute positions and save and restore, given as
// screen keywords, CSI sequences or raw bytes. The first two tests build a new model for each
// case, so nothing carries over. Parameters count from 1 and Cursor reports from 0, so GOTOXY
// 11,21 shows as 10,20. A move past an edge is held there, not refused: on the default screen UP
// 50 ends on row 0 and DOWN 999 on row 24.
TEST(ScreenMoves, MovesStopAtTheEdges) {
  const struct {
    const char* keyword;
    const char* first;
    const char* second;
    const char* cursor;
  } kCases[] = {
      {"UP", "", "", "9,20"},       {"UP", "50", "", "0,20"},
      {"DOWN", "", "", "11,20"},    {"DOWN", "999", "", "24,20"},
      {"RIGHT", "0", "", "10,21"},  {"RIGHT", "200", "", "10,79"},
      {"LEFT", "3", "", "10,17"},   {"LEFT", "21", "", "10,0"},
      {"HOME", "", "", "0,0"},      {"GOTOXY", "5", "7", "4,6"},
      {"GOTOXY", "0", "0", "0,0"},  {"GOTOXY", "999", "999", "24,79"},
      {"GOTOXY", "25", "80", "24,79"},
  };
  for (const auto& c : kCases) {
    ScreenModel m = Screen();
    Keyword(m, "GOTOXY", "11", "21");
    // An empty or 0 count is one step, so RIGHT 0 goes from column 20 to 21, while LEFT 21 would
    // reach -1 and is held at 0.
    Keyword(m, c.keyword, c.first, c.second);
    EXPECT_EQ(c.cursor, Cursor(m)) << c.keyword << "(" << c.first << "," << c.second << ")";
  }
}

TEST(ScreenMoves, ForeignMoves) {
  const struct {
    const char* parameters;
    char final_byte;
    const char* cursor;
  } kCases[] = {
      {"5;10", 'f', "4,9"}, {"", 'f', "0,0"},    {";5", 'H', "0,4"},
      {"1000", 'A', "0,20"}, {"3", 'B', "13,20"}, {"0", 'C', "10,21"},
      {"", 'D', "10,19"},
  };
  for (const auto& c : kCases) {
    ScreenModel m = Screen();
    Keyword(m, "GOTOXY", "11", "21");
    // CsiParams::Count reads a missing or zero number as 1: ";5" with H is row 1, column 5, hence
    // 0,4. For 1000 A, MoveBy computes 10 - 1000 = -990 and holds it at the top margin, row 0.
    Csi(m, c.parameters, c.final_byte);
    EXPECT_EQ(c.cursor, Cursor(m)) << c.parameters << c.final_byte;
  }
}

TEST(ScreenMoves, SavesAndRestoresThePosition) {
  ScreenModel m = Screen();
  Keyword(m, "GOTOXY", "3", "4");
  Keyword(m, "SAVECSR");
  Keyword(m, "HOME");
  // Drawing moves the cursor to 0,2, so the restore has to bring back both the row and the column.
  m.OnText("ab");
  Keyword(m, "RESTCSR");
  EXPECT_EQ("2,3", Cursor(m));
  Keyword(m, "HOME");
  // RestoreCursor leaves saved_ set, so a position can be restored more than once, and CSI u reads
  // the one that SAVECSR stored.
  Csi(m, "", 'u');
  EXPECT_EQ("2,3", Cursor(m));
  Csi(m, "", 's');
  // Moves off 2,3 again, or the last check would pass even if RESTCSR did nothing.
  Keyword(m, "HOME");
  Keyword(m, "RESTCSR");
  EXPECT_EQ("2,3", Cursor(m));
  // Restoring with nothing saved leaves the cursor where it is.
  ScreenModel fresh = Screen();
  Keyword(fresh, "GOTOXY", "3", "4");
  Keyword(fresh, "RESTCSR");
  EXPECT_EQ("2,3", Cursor(fresh));
}

// The [ in E stops the hex escape. ESC 8 and ESC E are split after \x1b in the table, since 8 and
// E are hex digits and would join the escape.
#define E "\x1b["

// From row 3, column 5 of a 10x5 screen, each move as the manual gives it.
TEST(ScreenMoves, CtermMovesAndPositions) {
  const std::string at = E "3;5H";
  // In the margin cases 2;4r makes rows 1 to 3 the region and homes the cursor. 9A from row 4
  // gives -5 and is held at Top(), row 1; 9B from row 0 gives 9 and is held at Bottom(), row 3. A
  // move that starts outside the region and leads away from it is clamped by MoveTo to the screen
  // alone. In origin mode margins 3;6 are columns 2 to 5, so column 9 becomes 2 + 9 - 1 = 10, held
  // at 5.
  const ScreenCase kCases[] = {
      {"CUU default 1", at + E "A", {}, "1,4"},
      {"CUU 0 is 1", at + E "0A", {}, "1,4"},
      {"CUU stops at the edge", at + E "9A", {}, "0,4"},
      {"CUD stops at the edge", at + E "9B", {}, "4,4"},
      {"CUF stops at the edge", at + E "99C", {}, "2,9"},
      {"CUB stops at the edge", at + E "99D", {}, "2,0"},
      {"CNL default 1", at + E "E", {}, "3,0"},
      {"CNL stops at the edge", at + E "9E", {}, "4,0"},
      {"CPL 2", at + E "2F", {}, "0,0"},
      {"CPL 0 is 1", at + E "0F", {}, "1,0"},
      {"CHA default 1", at + E "G", {}, "2,0"},
      {"CHA 7", at + E "7G", {}, "2,6"},
      {"CHA past the edge", at + E "99G", {}, "2,9"},
      {"HPA 3", at + E "3`", {}, "2,2"},
      {"HPA never past the line end", at + E "65535`", {}, "2,9"},
      {"VPA default 1", at + E "d", {}, "0,4"},
      {"VPA 4", at + E "4d", {}, "3,4"},
      {"VPA past the edge", at + E "99d", {}, "4,4"},
      {"HPR 2", at + E "2a", {}, "2,6"},
      {"VPR default 1", at + E "e", {}, "3,4"},
      {"HPB past the edge", at + E "9j", {}, "2,0"},
      {"VPB 2", at + E "2k", {}, "0,4"},
      {"CUP row omitted", at + E ";5H", {}, "0,4"},
      {"HVP past the edges", at + E "9;99f", {}, "4,9"},
      {"ESC 7 and ESC 8", at + "\x1b" "7" E "H\x1b" "8", {}, "2,4"},
      {"ESC 8 with nothing saved stays", at + "\x1b" "8", {}, "2,4"},
      {"CSI s and u", at + E "s" E "H" E "u", {}, "2,4"},
      {"CSI u with parameters is ignored", at + E "s" E "H" E "1u", {}, "0,0"},
      {"ESC E is CR LF", at + "\x1b" "E", {}, "3,0"},
      {"ESC M moves up", at + "\x1bM", {}, "1,4"},
      {"CUU from below the region stops at the top margin (VT102)", E "2;4r" E "5;1H" E "9A",
       {}, "1,0"},
      {"CUU in the region stops at the top margin", E "2;4r" E "3;1H" E "9A", {}, "1,0"},
      {"CUU above the region stops at the screen edge", E "3;4r" E "2;1H" E "9A", {}, "0,0"},
      {"CUD from above the region stops at the bottom margin (VT102)", E "2;4r" E "9B", {},
       "3,0"},
      {"CUD in the region stops at the bottom margin", E "2;4r" E "2;1H" E "9B", {}, "3,0"},
      {"CUD below the region stops at the screen edge", E "1;3r" E "4;1H" E "9B", {}, "4,0"},
      {"VPR and VPB stop at the margins as CUD and CUU", E "2;4r" E "9e" E "9k", {}, "1,0"},
      {"CPL stops at the top margin as CUU does", E "2;4r" E "2;5H" E "F", {}, "1,0"},
      {"CNL stops at the bottom margin as CUD does", E "2;4r" E "4;5H" E "3E", {}, "3,0"},
      {"DECSTBM bottom 0 is the last line", E "3;0r" E "9B" E "9A", {}, "2,0"},
      {"DECSTBM bottom 0 homes to the region in origin mode", E "?6h" E "3;0r", {}, "2,0"},
      {"DECSTBM homes the cursor (VT100)", at + E "2;4r", {}, "0,0"},
      {"DECSTBM in origin mode homes to the region", at + E "?6h" E "2;4r", {}, "1,0"},
      {"?6 h homes to the top margin", E "2;4r" + at + E "?6h", {}, "1,0"},
      {"origin mode: CUP counts from the margins", E "2;4r" E "?6h" E "2;3H", {}, "2,2"},
      {"origin mode: CUP stays inside the margins", E "2;4r" E "?6h" E "9;1H", {}, "3,0"},
      {"origin mode: CUU stops at the top margin", E "2;4r" E "?6h" E "3;1H" E "9A", {},
       "1,0"},
      {"origin mode: VPA counts from the margins", E "2;4r" E "?6h" E "2d", {}, "2,0"},
      {"?6 l homes to the screen", E "2;4r" E "?6h" E "3;3H" E "?6l", {}, "0,0"},
      {"origin mode with left and right margins", E "?69h" E "3;6s" E "?6h" E "1;9H", {},
       "0,5"},
      {"origin mode: CHA counts from the left margin", E "?69h" E "3;6s" E "?6h" E "2G", {},
       "0,3"},
      {"CR goes to the left margin from inside", E "?69h" E "3;6s" E "1;5H\r", {}, "0,2"},
      {"CR goes to column 1 from outside", E "?69h" E "3;6s" E "1;2H\r", {}, "0,0"},
  };
  for (const ScreenCase& c : kCases) ExpectScreen(c, 10, 5);
}

#undef E

}  // namespace
}  // namespace screen_test
}  // namespace vorn
