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

}  // namespace
}  // namespace screen_test
}  // namespace vorn
