// The core of the screen: drawing, wrapping, line ends, scrolling, the canvas.
#include "view/screen_model.h"

#include <gtest/gtest.h>

#include <string>

#include "view/screen_test_support.h"

namespace vorn {
namespace screen_test {
namespace {

TEST(ScreenModel, WrapsAsSoonAsTheLastColumnIsWritten) {
  ScreenModel m = Screen();
  m.OnText(std::string(80, 'x'));
  EXPECT_EQ("1,0", Cursor(m));
  // The line end then leaves a blank line, as on a BBS terminal.
  m.LineEnd();
  m.OnText("y");
  EXPECT_EQ("y", Row(m, 2));
  EXPECT_EQ("", Row(m, 1));
}

TEST(ScreenModel, DeferredWrapWaitsForTheNextCharacter) {
  ScreenOptions options;
  options.wrap = WrapMode::kDeferred;
  ScreenModel m(options);
  m.OnText(std::string(80, 'x'));
  // The cursor stays on the last column with the wrap still pending. The line end that follows
  // must cancel it, so "y" lands on row 1 with no blank row between, unlike in the immediate mode.
  EXPECT_EQ("0,79", Cursor(m));
  m.LineEnd();
  m.OnText("y");
  EXPECT_EQ("y", Row(m, 1));
  // With the "y", these 79 characters fill row 1 exactly and leave a wrap pending again; the "z"
  // is what carries it out.
  m.OnText(std::string(79, 'x'));
  m.OnText("z");
  EXPECT_EQ("z", Row(m, 2));
}

TEST(ScreenModel, ScrollsAtTheBottomWithTheCurrentColours) {
  ScreenModel m = Screen(80, 3);
  m.OnText("one");
  m.LineEnd();
  m.OnText("two");
  m.LineEnd();
  m.OnText("three");
  Colours(m, {"BLUEBK"});
  m.LineEnd();
  EXPECT_EQ("two", Row(m, 0));
  EXPECT_EQ("three", Row(m, 1));
  EXPECT_EQ("", Row(m, 2));
  // The row scrolled in takes the colours in force at the scroll, blue background 1 and foreground
  // 7, hence 0x17. The next check shows that rows already there keep theirs, even in cells never
  // written.
  EXPECT_EQ(0x17, m.grid().At(2, 0).attribute);
  EXPECT_EQ(0x07, m.grid().At(1, 79).attribute);
  EXPECT_EQ("2,0", Cursor(m));
  // Writing the last cell of the last row scrolls too.
  m.OnText(std::string(80, 'z'));
  EXPECT_EQ(std::string(80, 'z'), Row(m, 1));
  EXPECT_EQ("2,0", Cursor(m));
}

TEST(ScreenModel, ControlBytes) {
  const struct {
    const char* text;
    LineFeedMode line_feed;
    const char* row0;
    const char* row1;
    const char* cursor;
  } kCases[] = {
      {"ab\ncd", LineFeedMode::kDown, "ab", "  cd", "1,4"},
      {"ab\ncd", LineFeedMode::kNewLine, "ab", "cd", "1,2"},
      {"abc\b\bX", LineFeedMode::kDown, "aXc", "", "0,2"},
      {"\b\bX", LineFeedMode::kDown, "X", "", "0,1"},
      {"a\tb", LineFeedMode::kDown, "a       b", "", "0,9"},
      {"12345678\tb", LineFeedMode::kDown, "12345678        b", "", "0,17"},
      {"\x0e\x1f\x7f\x01", LineFeedMode::kDown, "\x0e\x1f\x7f\x01", "", "0,4"},
  };
  for (const auto& c : kCases) {
    ScreenOptions options;
    options.line_feed = c.line_feed;
    ScreenModel m(options);
    const std::string text(c.text);
    m.OnText(text);
    SCOPED_TRACE(testing::PrintToString(text));
    EXPECT_EQ(c.row0, Row(m, 0));
    EXPECT_EQ(c.row1, Row(m, 1));
    EXPECT_EQ(c.cursor, Cursor(m));
  }
  ScreenModel m = Screen();
  m.OnText(std::string("a\0b", 3));
  EXPECT_EQ("ab", Row(m, 0));
  // With no stop left a tab stops at the last column, and from there it wraps.
  m.OnText(std::string(75, 'x'));
  m.OnText("\t");
  EXPECT_EQ("0,79", Cursor(m));
  m.OnText("\t");
  EXPECT_EQ("1,0", Cursor(m));
}

TEST(ScreenModel, LineFeedAtTheBottomScrolls) {
  ScreenModel m = Screen(80, 2);
  // The first LF goes to row 1 and the second scrolls "top" off. Neither changes the column, so
  // "x" lands in column 3.
  m.OnText("top\n\nx");
  EXPECT_EQ("", Row(m, 0));
  EXPECT_EQ("   x", Row(m, 1));
}

TEST(ScreenModel, OtherSequencesAreIgnoredWhole) {
  ScreenModel m = Screen();
  m.OnText("abc");
  Keyword(m, "GOTOXY", "1", "2");
  const ForeignEvent kIgnored[] = {
      {ForeignKind::kCsi, 0, "5", "", 0, "\x1b[5"},
      {ForeignKind::kCsi, 0, "1:2", "", 'L', "\x1b[1:2L"},
      {ForeignKind::kCsi, '=', "7", "", 'h', "\x1b[=7h"},
      {ForeignKind::kCsi, '>', "1", "", 'L', "\x1b[>1L"},
      {ForeignKind::kCsi, 0, "6", "", 'n', "\x1b[6n"},
      {ForeignKind::kCsi, 0, "2", "+", 'L', "\x1b[2+L"},
      {ForeignKind::kEscape, 0, "", "", 'D', "\x1b" "D"},
      {ForeignKind::kEscape, 0, "", "(", 'B', "\x1b(B"},
      {ForeignKind::kString, 0, "", "", 0, "\x1b]0;title\x07"},
      {ForeignKind::kLoneEsc, 0, "", "", 0, "\x1b"},
  };
  for (const ForeignEvent& event : kIgnored) m.OnForeign(event);
  EXPECT_EQ("abc", Row(m, 0));
  EXPECT_EQ("0,1", Cursor(m));
  EXPECT_EQ(0x07, m.attribute());
}

TEST(ScreenModel, CanvasGrowsWithTheFile) {
  ScreenModel m = Screen(80, 0);
  // A canvas starts with one row, not none, so the cursor always has a row to stand on.
  EXPECT_EQ(1, m.grid().rows);
  for (int i = 0; i < 40; ++i) {
    m.OnText("line");
    m.LineEnd();
  }
  // Forty line ends add forty rows to the first one; the row the cursor waits on counts although
  // it is empty.
  EXPECT_EQ(41, m.grid().rows);
  EXPECT_EQ("line", Row(m, 0));
  EXPECT_EQ("40,0", Cursor(m));
  // A move down reaches rows that were there all along, blank.
  Colours(m, {"BLUEBK"});
  Keyword(m, "DOWN", "9");
  EXPECT_EQ(50, m.grid().rows);
  // Rows gained by a cursor move are blank in the default 0x07, even though the current attribute
  // is 0x17 by now.
  EXPECT_EQ(0x07, m.grid().At(49, 0).attribute);
  Keyword(m, "GOTOXY", "999", "1");
  EXPECT_EQ(999, m.grid().rows);
  EXPECT_EQ(0, m.dropped_rows());
}

TEST(ScreenModel, FullCanvasScrolls) {
  ScreenModel m = Screen(4, 0);
  Keyword(m, "GOTOXY", "99999", "1");
  // The move is held to the row limit and leaves the cursor on the last row, so the next line end
  // has to scroll instead of grow.
  EXPECT_EQ(kMaxCanvasRows, m.grid().rows);
  m.OnText("a");
  m.LineEnd();
  m.OnText("b");
  EXPECT_EQ("a", Row(m, kMaxCanvasRows - 2));
  EXPECT_EQ("b", Row(m, kMaxCanvasRows - 1));
  EXPECT_EQ(1, m.dropped_rows());
}

// Scrolled-away rows are dropped lazily; drawing and erasing between scrolls, and reading
// the grid at any moment, must see the rows where a terminal has them.
TEST(ScreenModel, ManyScrollsKeepTheRowsInOrder) {
  for (const int rows : {3, 0}) {
    ScreenModel m = Screen(4, rows);
    if (rows == 0) Keyword(m, "GOTOXY", "99999", "1");
    const int height = m.grid().rows;
    for (int line = 0; line < 2 * height + 5; ++line) {
      m.OnText(std::to_string(line % 10) + "xyz");  // wraps: one scroll per line
      if (line % 7 == 3) {
        Csi(m, "", 'A');
        Csi(m, "2", 'K');  // erases the line just written
        Csi(m, "", 'B');
      }
      if (line == height + 1) {  // reads the grid between scrolls
        const std::string want = line % 7 == 3 ? "" : std::to_string(line % 10) + "xyz";
        EXPECT_EQ(want, Row(m, height - 2)) << rows;
      }
    }
    // The last lines, above the blank cursor row (erased ones when 3 mod 7).
    for (int back = 1; back < 3; ++back) {
      const int line = 2 * height + 5 - back;
      const std::string want = line % 7 == 3 ? "" : std::to_string(line % 10) + "xyz";
      EXPECT_EQ(want, Row(m, height - 1 - back)) << rows << " line " << line;
    }
    EXPECT_EQ("", Row(m, height - 1));
    EXPECT_EQ(height, m.grid().rows);
    EXPECT_EQ(static_cast<std::size_t>(height) * 4, m.grid().cells.size());
  }
}

TEST(ScreenModel, DrawGlyphsDrawsControlBytes) {
  ScreenModel m = Screen();
  // The length of 4 keeps the final NUL. Here LF, ESC and NUL fill cells like any other glyph,
  // whereas in text LF moves the cursor and NUL is skipped.
  m.DrawGlyphs(std::string("\x01\n\x1b\0", 4));
  EXPECT_EQ(std::string("\x01\n\x1b\0", 4), Row(m, 0).substr(0, 4));
  EXPECT_EQ("0,4", Cursor(m));
}

TEST(ScreenModel, NarrowScreen) {
  ScreenModel m = Screen(1, 2);
  // With one column, every character wraps. "a" goes on row 0, then "b" and "c" are written on row
  // 1 and scrolled up at once, so only "c" is left.
  m.OnText("abc");
  EXPECT_EQ("c", Row(m, 0));
  EXPECT_EQ("", Row(m, 1));
  EXPECT_EQ("1,0", Cursor(m));
  // Column 0 is also the last column here, so the tab has nowhere to go and must not wrap.
  m.OnText("\t");
  EXPECT_EQ("1,0", Cursor(m));
}

}  // namespace
}  // namespace screen_test
}  // namespace vorn
