/*
 * Checks the path from a display file's bytes to the printed screen: LineFeeder cuts the bytes
 * into lines for a HostLayer, which drives a ScreenModel, whose grid is then compared as text, as
 * cells or cell by cell. The line tests repeat each file at several piece sizes, since the way
 * input is split must not change the screen or the line count. The tests of ScreenText and
 * ScreenCells leave out the feeder and host and call the model directly, so a failure there points
 * at the model or the output format. Wherever a file is fed whole, Finish follows the last Feed,
 * because a last line without a line end is sent from there.
 */
#include "view/view_command.h"

#include <gtest/gtest.h>

#include <string>

namespace vorn {
namespace {

// A macro rather than a constant, so that it joins neighbouring literals. Ending the literal after
// a hex escape also matters: in "\x06" "A!" an unsplit A would be read as another hex digit.
#define ESC "\x1b"

struct Shown {
  std::string text;
  std::uint64_t lines;
};

// Feeds the file in pieces of `piece` bytes (0: whole) and returns the screen's text.
Shown Show(std::string_view file, std::size_t piece, std::uint64_t shown = UINT64_MAX,
           ScreenOptions options = ScreenOptions{}) {
  ScreenModel screen(options);
  CallerProfile caller;
  // With this profile a host code shows as its name between guillemets, which is what the USERNAME
  // case expects.
  CallerProfile::BuiltIn("labels", &caller);
  HostLayer host(screen, caller, false);
  LineFeeder feeder(host, std::min<std::uint64_t>(shown, file.size()));
  // A step of 0 would never advance the loop; one more than the file's size gives a single Feed of
  // everything.
  if (piece == 0) piece = file.size() + 1;
  for (std::size_t pos = 0; pos < file.size(); pos += piece) {
    EXPECT_TRUE(feeder.Feed(file.data() + pos, std::min(piece, file.size() - pos)));
  }
  feeder.Finish();
  return {ScreenText(screen.grid(), false, false), feeder.lines()};
}

TEST(LineFeeder, LinesAtEveryPieceSize) {
  // In "a\nb" the bare LF moves down without returning to column 0, so b lands in column 1 and the
  // host still counts one line.
  const struct {
    const char* file;
    const char* text;
    std::uint64_t lines;
  } kCases[] = {
      {"one\r\ntwo\r\n", "one\ntwo\n", 2},
      {"one\rtwo", "one\ntwo\n", 2},                // a bare CR ends a line too
      {"one\r\n\r\n\r\nfour", "one\n\n\nfour\n", 4},
      {"a\nb\r\n", "a\n b\n", 1},                   // a bare LF is the terminal's
      {"\r\n\n", "", 2},                            // the LF after CR LF is a line
      {"x" ESC "[31", "x\n", 1},                    // cut off: the sequence adds nothing
      {"hi \x06" "A!\r\n", "hi \xC2\xABUSERNAME\xC2\xBB!\n", 1},
      {"tail without a line end", "tail without a line end\n", 1},
  };
  for (const auto& c : kCases) {
    // Piece size 1 puts CR and LF in separate Feed calls, so the feeder has to remember between
    // calls that an LF may still belong to the last line end.
    for (std::size_t piece = 0; piece <= 6; ++piece) {
      const Shown shown = Show(c.file, piece);
      EXPECT_EQ(c.text, shown.text) << testing::PrintToString(c.file) << " piece " << piece;
      EXPECT_EQ(c.lines, shown.lines) << testing::PrintToString(c.file);
    }
  }
}

TEST(LineFeeder, ShowsOnlyTheBytesBeforeCtrlZ) {
  const std::string file = "seen\r\nhalf\x1anot seen\r\n";
  for (std::size_t piece = 0; piece <= 4; ++piece) {
    // Ctrl-Z is at offset 10, so with pieces of 3 the limit falls inside the piece that starts at
    // 9, and only its first byte counts.
    EXPECT_EQ("seen\nhalf\n", Show(file, piece, file.find('\x1a')).text);
  }
}

TEST(LineFeeder, RefusesALineOverTheLimit) {
  ScreenModel screen{ScreenOptions{}};
  CallerProfile caller;
  CallerProfile::BuiltIn("typical", &caller);
  HostLayer host(screen, caller, false);
  LineFeeder feeder(host, UINT64_MAX);
  // Two halves make a line of exactly kMaxViewLineBytes, which is still accepted; the single byte
  // after them is the first one refused. The "ok" line before them makes the refused line number
  // 2.
  const std::string piece(kMaxViewLineBytes / 2, 'x');
  EXPECT_TRUE(feeder.Feed("ok\r", 3));
  EXPECT_TRUE(feeder.Feed(piece.data(), piece.size()));
  EXPECT_TRUE(feeder.Feed(piece.data(), piece.size()));
  EXPECT_FALSE(feeder.Feed("y", 1));
  EXPECT_EQ(2u, feeder.line_being_read());
}

TEST(ScreenText, CutsTrailingBlanksAndBlankRows) {
  ScreenOptions options;
  options.columns = 6;
  options.rows = 5;
  ScreenModel screen(options);
  screen.OnText("a  ");
  screen.LineEnd();
  // The second line end leaves row 1 blank. It stays in the text because row 2 has content, while
  // blank rows 3 and 4 are cut.
  screen.LineEnd();
  screen.OnText("\xdb\x01");
  EXPECT_EQ("a\n\n\xE2\x96\x88\xE2\x98\xBA\n", ScreenText(screen.grid(), false, false));
}

TEST(ScreenText, ColoursForATerminal) {
  ScreenOptions options;
  options.columns = 4;
  options.rows = 1;
  ScreenModel screen(options);
  ScreenEvent blink{};
  KeywordId id = 0;
  ASSERT_TRUE(LookupKeyword("BLINK", &id));
  blink.keywords[0] = id;
  blink.count = 1;
  screen.OnText("a");
  screen.OnScreen(blink);
  screen.OnText("b");
  // Each colour change starts from a reset, so blink cannot carry over into later cells. The same
  // blinking cell gives 5 with background 40 here, and background 100 without blink when ice is
  // true.
  EXPECT_EQ(ESC "[0m" ESC "[37m" ESC "[40ma" ESC "[0;5m" ESC "[37m" ESC "[40mb" ESC "[0m\n",
            ScreenText(screen.grid(), true, false));
  EXPECT_EQ(ESC "[0m" ESC "[37m" ESC "[40ma" ESC "[0m" ESC "[37m" ESC "[100mb" ESC "[0m\n",
            ScreenText(screen.grid(), true, true));
}

TEST(ScreenCells, AThirdLineOfColoursWhereTheAttributesDoNotHoldThem) {
  ScreenOptions options;
  options.columns = 2;
  options.rows = 2;
  const struct {
    const char* name;
    const char* parameters;  // of an SGR, or an OSC body
    bool osc;
    const char* cells;
  } kCases[] = {
      {"24-bit foreground", "38;2;1;2;3", false,
       "x \n0007\n010203000000AAAAAA000000\n  \n0707\nAAAAAA000000AAAAAA000000\n"},
      {"a changed palette", "4;7;rgb:12/34/56", true,
       "x \n0707\n123456000000123456000000\n  \n0707\n123456000000123456000000\n"},
      {"PC colours only: two lines a row", "38;5;12", false, "x \n0907\n  \n0707\n"},
  };
  for (const auto& c : kCases) {
    ScreenModel screen(options);
    const std::string bytes =
        std::string(c.osc ? ESC "]" : ESC "[") + c.parameters + (c.osc ? ESC "\\" : "m");
    ForeignEvent event{c.osc ? ForeignKind::kString : ForeignKind::kCsi, 0, c.parameters, "",
                       c.osc ? '\0' : 'm', bytes};
    screen.OnForeign(event);
    screen.OnText("x");
    EXPECT_EQ(c.cells, ScreenCells(screen.grid())) << c.name;
  }
}

TEST(ScreenCells, GlyphsThenAttributes) {
  ScreenOptions options;
  options.columns = 3;
  options.rows = 2;
  ScreenModel screen(options);
  screen.OnText("\xb0");
  // Bold turns foreground 7 into F and 41 gives background 4, hence 4F for x; the cells on either
  // side keep 07.
  ForeignEvent red{ForeignKind::kCsi, 0, "1;41", "", 'm', ESC "[1;41m"};
  screen.OnForeign(red);
  screen.OnText("x");
  EXPECT_EQ("\xE2\x96\x91x \n074F07\n   \n070707\n", ScreenCells(screen.grid()));
}

}  // namespace
}  // namespace vorn

namespace vorn {
namespace {

// Bytes through the parser into the model: the events carry what the model needs.
TEST(LineFeeder, SequencesThroughTheParser) {
  const struct {
    const char* file;
    std::string row0;
    int attribute;  // of the cell after the text of row 0, where the cursor stopped
    // Row and column counted from 0, while the sequences count from 1: "3;5f" goes to 2,4 and
    // drawing A moves the cursor to 2,5.
    const char* cursor;
  } kCases[] = {
      {ESC "[1;31mA", "A", 0x0C, "0,1"},
      {ESC "[0;1;5;31;44mA", "A", 0x9C, "0,1"},       // five numbers: foreign
      {ESC "[38;5;21;48;2;170;0;0mA", "A", 0x41, "0,1"},
      {ESC "[93;104mA", "A", 0x9E, "0,1"},
      {ESC "[3;5fA", "", 0x07, "2,5"},
      {ESC "[;5HA", "    A", 0x07, "0,5"},
      {"abc" ESC "[2DX", "aXc", 0x07, "0,2"},
      {"abc" ESC "[1000DX", "Xbc", 0x07, "0,1"},
      {ESC "[?25l" ESC "[=7hA", "A", 0x07, "0,1"},
      {"ab" ESC "[s" ESC "[HX" ESC "[uY", "XbY", 0x07, "0,3"},
      {"ab" ESC "7" ESC "[HX" ESC "8Y", "XbY", 0x07, "0,3"},
      {"ab" ESC "[79Gc", "ab" + std::string(76, ' ') + "c", 0x07, "0,79"},
      // Music and strings run over line ends and draw nothing.
      {"a" ESC "[|MFT120O3CDE" "\x0e" "b", "ab", 0x07, "0,2"},
      {"a" ESC "[NL8cde\r\nb", "a", 0x07, "1,1"},
      {"a" ESC "P1;2q#0;2;0;0;0\r\n#1!10~" ESC "\\b", "ab", 0x07, "0,2"},
      {"a" ESC "]0;title\r\nmore" "\x07" "b", "ab", 0x07, "0,2"},
      {"abc" ESC "[1;2H" ESC "[1K", "  c", 0x07, "0,1"},
      {"a" ESC "]0;title" "\x07" "b", "ab", 0x07, "0,2"},
  };
  for (const auto& c : kCases) {
    ScreenModel screen{ScreenOptions{}};
    CallerProfile caller;
    CallerProfile::BuiltIn("typical", &caller);
    HostLayer host(screen, caller, false);
    const std::string file = c.file;
    LineFeeder feeder(host, file.size());
    ASSERT_TRUE(feeder.Feed(file.data(), file.size()));
    feeder.Finish();
    std::string row;
    for (int column = 0; column < 80; ++column) {
      row += static_cast<char>(screen.grid().At(0, column).glyph);
    }
    // On a blank row the search returns npos, and adding 1 wraps to 0, so the whole row is erased.
    row.erase(row.find_last_not_of(' ') + 1);
    SCOPED_TRACE(testing::PrintToString(file));
    EXPECT_EQ(c.row0, row);
    const std::string cursor = std::to_string(screen.cursor_row()) + "," +
                               std::to_string(screen.cursor_column());
    EXPECT_EQ(c.cursor, cursor);
    // Skips cases whose row 0 is blank, where there is no last character to look at.
    if (!row.empty() && row.back() != ' ') {
      // Looks at the last nonblank cell of row 0. For "0;1;5;31;44" that is 0x80 for blink, 0x10
      // for the blue background and 0x0C for bright red, together 0x9C.
      EXPECT_EQ(c.attribute, screen.grid().At(0, static_cast<int>(row.size()) - 1).attribute);
    }
  }
}

}  // namespace
}  // namespace vorn
