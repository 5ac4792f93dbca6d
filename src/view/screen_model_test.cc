/*
 * Drives a screen model with hand-made parser events and direct host calls, then reads back the
 * grid, the cursor and the colours. Small helpers turn a keyword name or the parts of an escape
 * sequence into an event, and others flatten a row or the cursor into a string that is easy to
 * compare. Positions given to GOTOXY count from 1, while those read back count from 0. The tests
 * build their own models, so none depends on another having run; table-driven ones use a fresh
 * model for each case. The last test calls the colour matching functions directly, without a
 * screen.
 */
#include "view/screen_model.h"

#include <gtest/gtest.h>

#include <initializer_list>
#include <string>

namespace vorn {
namespace {

// Events as the parser makes them, built by hand.
KeywordId Id(const char* name) {
  // The lookup is checked with EXPECT rather than ASSERT because gtest's ASSERT macros return
  // without a value and so do not compile in a function that returns one. A misspelt keyword
  // therefore fails the test but does not stop it.
  KeywordId id = 0;
  EXPECT_TRUE(LookupKeyword(name, &id)) << name;
  return id;
}

// Sends one keyword with up to two numbers. A number left out goes in as an empty view, which the
// move tests expect to count as 1. GOTOXY takes the row first, then the column.
void Keyword(ScreenModel& m, const char* name, std::string_view first = {},
             std::string_view second = {}) {
  ScreenEvent event{};
  event.keywords[0] = Id(name);
  event.count = 1;
  event.numbers[0] = first;
  event.numbers[1] = second;
  m.OnScreen(event);
}

// Puts all the names into a single event, so that their order within one event matters: BLINK,
// GREEN, RESET must end in the default colours. `count` serves as both the write position and the
// final length.
void Colours(ScreenModel& m, std::initializer_list<const char*> names) {
  ScreenEvent event{};
  for (const char* name : names) event.keywords[event.count++] = Id(name);
  m.OnScreen(event);
}

// Builds a CSI event from parts already split, as in `Csi(m, "7", 'l', '?')` for ESC[?7l. A
// private marker of 0 means that there is none.
void Csi(ScreenModel& m, std::string_view parameters, char final_byte,
         char private_marker = 0, std::string_view intermediates = {}) {
  ForeignEvent event{};
  event.kind = ForeignKind::kCsi;
  event.private_marker = private_marker;
  event.parameters = parameters;
  event.intermediates = intermediates;
  event.final_byte = final_byte;
  m.OnForeign(event);
}

// Row `row` as text, trailing blanks cut.
std::string Row(const ScreenModel& m, int row) {
  std::string text;
  for (int column = 0; column < m.grid().columns; ++column) {
    text += static_cast<char>(m.grid().At(row, column).glyph);
  }
  // On a row of blanks only, find_last_not_of returns npos, and npos + 1 wraps to 0, so the result
  // is an empty string. Only spaces are cut; other glyphs, NUL included, stay.
  return text.substr(0, text.find_last_not_of(' ') + 1);
}

// Gives "row,column" counted from 0, so that one comparison covers both and a failure shows both.
std::string Cursor(const ScreenModel& m) {
  return std::to_string(m.cursor_row()) + "," + std::to_string(m.cursor_column());
}

// Sets only the size; wrap, line feed and blink handling keep their defaults. A row count of 0
// asks for a growing canvas.
ScreenModel Screen(int columns = 80, int rows = 25) {
  ScreenOptions options;
  options.columns = columns;
  options.rows = rows;
  return ScreenModel(options);
}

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

TEST(ScreenModel, AutoWrapOffOverwritesTheLastColumn) {
  for (WrapMode wrap : {WrapMode::kImmediate, WrapMode::kDeferred}) {
    ScreenOptions options;
    options.columns = 10;
    options.wrap = wrap;
    ScreenModel m(options);
    Csi(m, "7", 'l', '?');
    m.OnText("0123456789AB");
    // The digits fill columns 0 to 9, then "A" replaces the "9" and "B" replaces the "A".
    EXPECT_EQ("012345678B", Row(m, 0));
    EXPECT_EQ("0,9", Cursor(m));
    // Turning wrap back on must not act on characters written while it was off. "C" still goes
    // into column 9 of row 0, and only then does the mode decide: immediate moves to 1,0, deferred
    // waits at 0,9.
    Csi(m, "7", 'h', '?');
    m.OnText("C");
    EXPECT_EQ(wrap == WrapMode::kImmediate ? "1,0" : "0,9", Cursor(m));
  }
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

TEST(ScreenModel, MovesStopAtTheEdges) {
  // The cases start from row 10, column 20, counted from 0. An empty or zero count moves by 1, so
  // RIGHT with "0" gives column 21, and LEFT with "21" would reach -1 but stops at 0. GOTOXY
  // treats 0 as 1 and is held to row 24, column 79.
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
    Keyword(m, c.keyword, c.first, c.second);
    EXPECT_EQ(c.cursor, Cursor(m)) << c.keyword << "(" << c.first << "," << c.second << ")";
  }
}

TEST(ScreenModel, ForeignMovesAndErases) {
  // The same rules must hold for moves that arrive as raw sequences. An empty parameter counts as
  // 1 wherever it stands, so ";5" with H goes to row 0, column 4.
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
    Csi(m, c.parameters, c.final_byte);
    EXPECT_EQ(c.cursor, Cursor(m)) << c.parameters << c.final_byte;
  }
}

TEST(ScreenModel, ErasedCellsTakeTheCurrentColours) {
  // Each case: rows "abc"/"def"/"ghi", cursor at row 2 column 2, a red background, then
  // one erase; the rows and the cells that took the red background (R) after it.
  const struct {
    const char* name;
    // Plain function pointers suffice because the lambdas capture nothing; the model is passed in.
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
    // The fourth row is needed: the "i" fills the last column of the third row and wraps at once,
    // which on a three-row screen would scroll "abc" away.
    ScreenModel m = Screen(3, 4);
    m.OnText("abcdefghi");
    // Puts the cursor on the "e". Erases to either side include the cursor cell: CLREOL leaves
    // only "d", and ESC[1K leaves only "f", still in its own column.
    Keyword(m, "GOTOXY", "2", "2");
    Colours(m, {"REDBK"});
    c.erase(m);
    for (int row = 0; row < 3; ++row) {
      EXPECT_EQ(c.rows[row], Row(m, row)) << "row " << row;
      std::string red;
      for (int column = 0; column < 3; ++column) {
        // 0x47 is red background 4 over foreground 7. Checking it apart from the text tells an
        // erased cell from one that was blank in the old colours.
        red += m.grid().At(row, column).attribute == 0x47 ? 'R' : '.';
      }
      EXPECT_EQ(c.red[row], red) << "row " << row;
    }
  }
}

TEST(ScreenModel, ClearScreenHomesTheCursor) {
  ScreenModel m = Screen();
  Keyword(m, "GOTOXY", "10", "10");
  Keyword(m, "CLRSCN");
  EXPECT_EQ("0,0", Cursor(m));
  Keyword(m, "GOTOXY", "10", "10");
  m.ClearScreen();
  EXPECT_EQ("0,0", Cursor(m));
  // ESC[2J as a foreign form (ESC[02J) does the same.
  Keyword(m, "GOTOXY", "10", "10");
  // The leading zero must not matter: "02" has to be read as the number 2.
  Csi(m, "02", 'J');
  EXPECT_EQ("0,0", Cursor(m));
}

TEST(ScreenModel, SavesAndRestoresThePosition) {
  ScreenModel m = Screen();
  Keyword(m, "GOTOXY", "3", "4");
  Keyword(m, "SAVECSR");
  Keyword(m, "HOME");
  m.OnText("ab");
  Keyword(m, "RESTCSR");
  EXPECT_EQ("2,3", Cursor(m));
  // Restoring does not use up the saved position, and ESC[u reads the same one that SAVECSR
  // stored.
  Keyword(m, "HOME");
  Csi(m, "", 'u');
  EXPECT_EQ("2,3", Cursor(m));
  Csi(m, "", 's');
  Keyword(m, "HOME");
  Keyword(m, "RESTCSR");
  EXPECT_EQ("2,3", Cursor(m));
  // Restoring with nothing saved goes home.
  ScreenModel fresh = Screen();
  Keyword(fresh, "GOTOXY", "3", "4");
  Keyword(fresh, "RESTCSR");
  EXPECT_EQ("0,0", Cursor(fresh));
}

TEST(ScreenModel, ControlBytes) {
  // Backspace moves without erasing and stops at column 0. Tab goes to the next multiple of 8
  // beyond the cursor: from column 1 to 8, and from column 8 on to 16. In the last case, control
  // bytes with no screen action are drawn as glyphs.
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
    // PrintToString escapes the control bytes, so a failure message stays readable.
    SCOPED_TRACE(testing::PrintToString(text));
    EXPECT_EQ(c.row0, Row(m, 0));
    EXPECT_EQ(c.row1, Row(m, 1));
    EXPECT_EQ(c.cursor, Cursor(m));
  }
  ScreenModel m = Screen();
  // The explicit length keeps the NUL inside the string. In text it is skipped and takes no cell,
  // so "a" and "b" end up side by side.
  m.OnText(std::string("a\0b", 3));
  EXPECT_EQ("ab", Row(m, 0));
  // A tab stops at the last column.
  m.OnText(std::string(75, 'x'));
  // The cursor is at column 77 here, after 2 + 75 characters. The next stop would be 80, past the
  // edge, so the first tab halts at 79 and the second neither moves nor wraps.
  m.OnText("\t\t");
  EXPECT_EQ("0,79", Cursor(m));
}

TEST(ScreenModel, LineFeedAtTheBottomScrolls) {
  ScreenModel m = Screen(80, 2);
  // The first LF goes to row 1 and the second scrolls "top" off. Neither changes the column, so
  // "x" lands in column 3.
  m.OnText("top\n\nx");
  EXPECT_EQ("", Row(m, 0));
  EXPECT_EQ("   x", Row(m, 1));
}

TEST(ScreenModel, Attributes) {
  ScreenOptions ice;
  ice.ice = true;
  // Each case gives the attribute byte expected with bit 7 as blink and as bright background. The
  // low four bits are the foreground, the next three the background. The views part only for
  // bright backgrounds: 93;104 asks for background 9, which is cut to 1 in the blink view (0x1E)
  // but kept under iCE (0x9E). Reverse swaps the colours but leaves brightness with the
  // foreground, so bright cyan on red gives 0x3C.
  const struct {
    const char* name;
    void (*apply)(ScreenModel&);
    int blink_view;
    int ice_view;
  } kCases[] = {
      {"none", [](ScreenModel&) {}, 0x07, 0x07},
      {"HIGH RED", [](ScreenModel& m) { Colours(m, {"HIGH", "RED"}); }, 0x0C, 0x0C},
      {"YELLOW BLUEBK", [](ScreenModel& m) { Colours(m, {"YELLOW", "BLUEBK"}); }, 0x16,
       0x16},
      {"BLINK", [](ScreenModel& m) { Colours(m, {"BLINK"}); }, 0x87, 0x87},
      {"REVERSE", [](ScreenModel& m) { Colours(m, {"REVERSE"}); }, 0x70, 0x70},
      {"HIGH CYAN REDBK REVERSE",
       [](ScreenModel& m) { Colours(m, {"HIGH", "CYAN", "REDBK", "REVERSE"}); }, 0x3C,
       0x3C},
      {"HIGH then NORMAL",
       [](ScreenModel& m) {
         // Colours are set in one event and reset in a second one, so the state must last between
         // events for this case to mean anything.
         Colours(m, {"HIGH", "GREEN"});
         Keyword(m, "NORMAL");
       },
       0x07, 0x07},
      {"RESET", [](ScreenModel& m) { Colours(m, {"BLINK", "GREEN", "RESET"}); }, 0x07,
       0x07},
      {"ESC[22;25;27m",
       [](ScreenModel& m) {
         Colours(m, {"HIGH", "BLINK", "REVERSE"});
         // 22, 25 and 27 switch off bold, blink and reverse one by one, with no full reset.
         Csi(m, "22;25;27", 'm');
       },
       0x07, 0x07},
      {"ESC[93;104m", [](ScreenModel& m) { Csi(m, "93;104", 'm'); }, 0x1E, 0x9E},
      {"ESC[1;5;31;44;0;36m, five numbers",
       [](ScreenModel& m) { Csi(m, "1;5;31;44;0;36", 'm'); }, 0x03, 0x03},
      {"ESC[39;49m", [](ScreenModel& m) { Csi(m, "31;44;39;49", 'm'); }, 0x07, 0x07},
      // 255,0,0 is nearer to red (170,0,0) than to light red (255,85,85).
      {"256: 196 red", [](ScreenModel& m) { Csi(m, "38;5;196", 'm'); }, 0x04, 0x04},
      {"256: 9 is bright red", [](ScreenModel& m) { Csi(m, "38;5;9", 'm'); }, 0x0C, 0x0C},
      {"256: 4 is blue", [](ScreenModel& m) { Csi(m, "38;5;4", 'm'); }, 0x01, 0x01},
      {"256: 244 grey", [](ScreenModel& m) { Csi(m, "38;5;244", 'm'); }, 0x07, 0x07},
      {"256: 240 grey", [](ScreenModel& m) { Csi(m, "38;5;240", 'm'); }, 0x08, 0x08},
      {"256: 21 background",
       [](ScreenModel& m) { Csi(m, "48;5;21", 'm'); }, 0x17, 0x17},
      {"256: 231 white background",
       [](ScreenModel& m) { Csi(m, "48;5;231", 'm'); }, 0x77, 0xF7},
      {"24-bit fg 250,250,80", [](ScreenModel& m) { Csi(m, "38;2;250;250;80", 'm'); },
       0x0E, 0x0E},
      {"24-bit bg 170,85,0", [](ScreenModel& m) { Csi(m, "48;2;170;85;0", 'm'); }, 0x67,
       0x67},
      {"cut short sets nothing", [](ScreenModel& m) { Csi(m, "38;5", 'm'); }, 0x07, 0x07},
      {"out of range sets nothing", [](ScreenModel& m) { Csi(m, "38;5;300", 'm'); },
       0x07, 0x07},
      {"sub-parameters are ignored whole",
       [](ScreenModel& m) { Csi(m, "38:5:196", 'm'); }, 0x07, 0x07},
      {"private SGR is ignored", [](ScreenModel& m) { Csi(m, "31", 'm', '>'); }, 0x07,
       0x07},
      {"intermediate is ignored",
       [](ScreenModel& m) { Csi(m, "31", 'm', 0, " "); }, 0x07, 0x07},
  };
  for (const auto& c : kCases) {
    ScreenModel blink_model = Screen();
    c.apply(blink_model);
    blink_model.OnText("x");
    // Read from a drawn cell rather than from attribute(), so the check also covers the colours
    // reaching the grid.
    EXPECT_EQ(c.blink_view, blink_model.grid().At(0, 0).attribute) << c.name;
    ScreenModel ice_model(ice);
    c.apply(ice_model);
    ice_model.OnText("x");
    EXPECT_EQ(c.ice_view, ice_model.grid().At(0, 0).attribute) << c.name << " (iCE)";
  }
}

TEST(ScreenModel, CursorVisibility) {
  ScreenModel m = Screen();
  Csi(m, "25", 'l', '?');
  EXPECT_FALSE(m.cursor_visible());
  Csi(m, "25", 'h', '?');
  EXPECT_TRUE(m.cursor_visible());
  // Another private mode changes nothing.
  Csi(m, "1049", 'l', '?');
  EXPECT_TRUE(m.cursor_visible());
  EXPECT_TRUE(m.auto_wrap());
}

TEST(ScreenModel, OtherSequencesAreIgnoredWhole) {
  ScreenModel m = Screen();
  m.OnText("abc");
  Keyword(m, "GOTOXY", "1", "2");
  // The fields are kind, private marker, parameters, intermediates, final byte and the sequence as
  // received. The literal for ESC 7 is split because a hex escape takes in all the hex digits
  // after it, so "\x1b7" would be read as one character. The "=7h" case shows that 7 touches
  // wrapping only under the "?" marker.
  const ForeignEvent kIgnored[] = {
      {ForeignKind::kCsi, 0, "1", "", 'M', "\x1b[1M"},
      {ForeignKind::kCsi, 0, "2", "", 'S', "\x1b[2S"},
      {ForeignKind::kCsi, 0, "5", "", 0, "\x1b[5"},
      {ForeignKind::kCsi, '=', "7", "", 'h', "\x1b[=7h"},
      {ForeignKind::kEscape, 0, "", "", '7', "\x1b" "7"},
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
    // More than two full heights of lines, so that rows scrolled away reach the point where they
    // are dropped in bulk, and scrolling goes on after it.
    for (int line = 0; line < 2 * height + 5; ++line) {
      m.OnText(std::to_string(line % 10) + "xyz");  // wraps: one scroll per line
      if (line % 7 == 3) {
        // The wrap has left the cursor at the start of the row below, so one step up reaches the
        // line just written, and the step down puts the cursor back for the next one.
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
    // Reading the grid must drop the rows that have scrolled away, so the cell array holds exactly
    // the visible rows of 4 columns.
    EXPECT_EQ(static_cast<std::size_t>(height) * 4, m.grid().cells.size());
  }
}
// A clear erases only the rows drawn since the last one; whatever was drawn, scrolled in
// or grown before it, in whatever colours, must still read as a full clear.
TEST(ScreenModel, ClearsEraseEverythingDrawnBefore) {
  for (const int rows : {5, 0}) {
    ScreenModel m = Screen(6, rows);
    // Must be called right after a clear, with `attribute` still current. It draws a "z", which
    // shows that the cursor went home, then compares every cell, colours included. The "z" stays
    // behind as something for the next clear to remove.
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
    // Clearing keeps the height a canvas has grown to; the fixed screen held the move to its own 5
    // rows.
    EXPECT_EQ(rows == 0 ? 8 : 5, grown);
    expect_blank(0x17, grown, "blue clear after growing");
    Keyword(m, "GOTOXY", "99", "1");
    m.LineEnd();  // scrolls in a blue row at the bottom
    // The rows are now mostly blank in blue, so a clear in the default colours has to repaint even
    // those where nothing was drawn.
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
    // A clear of an already blank screen must leave the record of drawn rows correct for the
    // clears that follow.
    m.ClearScreen();
    Csi(m, "44", 'm');
    Csi(m, "", 'K');
    m.ClearScreen();
    expect_blank(0x17, m.grid().rows, "blue clear after clears");
    m.ClearScreen();
    Keyword(m, "GOTOXY", "5", "2");
    m.OnText("q");
    m.LineEnd();  // a fixed screen scrolls the drawn row up
    // On the fixed screen the "q" was drawn on row 4 and now sits on row 3, so the record of drawn
    // rows has to move with a scroll or this clear would miss it.
    Csi(m, "2", 'J');
    expect_blank(0x17, m.grid().rows, "blue clear after a scroll");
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

TEST(NearestPcColour, ByDistanceInRgb) {
  // The greys sit close to the tipping points: 128 is 42 from light grey (170) and 43 from dark
  // grey (85), so it gives 7, while 120 gives 8. Likewise 40 is nearer to black and 43 to dark
  // grey. With 8 colours, white falls back to 7.
  const struct {
    int red, green, blue, colours, expected;
  } kCases[] = {
      {0, 0, 0, 16, 0},       {255, 255, 255, 16, 15}, {170, 85, 0, 16, 6},
      {128, 128, 128, 16, 7}, {120, 120, 120, 16, 8}, {200, 200, 200, 16, 7},  {255, 0, 0, 16, 4}, {255, 80, 80, 16, 12},
      {255, 0, 0, 8, 4},      {255, 255, 255, 8, 7},   {0, 0, 255, 16, 1},  {80, 80, 250, 16, 9},
      {40, 40, 40, 16, 0},    {43, 43, 43, 16, 8},
  };
  for (const auto& c : kCases) {
    EXPECT_EQ(c.expected, NearestPcColour(c.red, c.green, c.blue, c.colours))
        << c.red << "," << c.green << "," << c.blue << " of " << c.colours;
  }
  // The 16 basic entries of the 256-colour palette are the PC colours themselves.
  const int kPcOf256[16] = {0, 4, 2, 6, 1, 5, 3, 7, 8, 12, 10, 14, 9, 13, 11, 15};
  // The two orders swap red and blue: entry 1 is PC colour 4 and entry 4 is PC colour 1, so yellow
  // and cyan, 3 and 6, trade places too. Entries 8 to 15 repeat this with 8 added.
  for (int index = 0; index < 16; ++index) EXPECT_EQ(kPcOf256[index], PcColourOf256(index));
  EXPECT_EQ(15, PcColourOf256(231));
  // 232 starts the grey ramp at 8,8,8, nearest to black; 255 ends it at 238,238,238, nearer to
  // white than to light grey.
  EXPECT_EQ(0, PcColourOf256(232));
  EXPECT_EQ(15, PcColourOf256(255));
}

}  // namespace
}  // namespace vorn
