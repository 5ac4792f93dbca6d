#include "view/terminal_view.h"

#include <gtest/gtest.h>

#include <chrono>
#include <deque>
#include <string>
#include <thread>
#include <vector>

#include "text/cp437.h"
#include "view/view_command.h"

namespace vorn {
namespace {

// A small terminal: applies what the painter writes (cursor moves, clear,
// 16-colour SGR, UTF-8 glyphs) to a grid of cells, to see what the user would
// see.
struct MiniTerminal {
  MiniTerminal(int columns, int rows) {
    grid.columns = columns;
    grid.rows = rows;
    grid.cells.assign(static_cast<std::size_t>(columns) * rows,
                      Cell{' ', 0x07});
  }
  void Apply(const std::string& bytes) {
    static const int kPcOfAnsi[8] = {0, 4, 2, 6, 1, 5, 3, 7};
    std::size_t i = 0;
    while (i < bytes.size()) {
      if (bytes[i] == '\x1b') {
        std::size_t end = i + 2;
        while (end < bytes.size() && !(bytes[end] >= '@' && bytes[end] <= '~'))
          ++end;
        const std::string params = bytes.substr(i + 2, end - i - 2);
        const char final_byte = bytes[end];
        std::vector<int> numbers;
        std::size_t at = 0;
        while (at <= params.size() && !params.empty() && params[0] != '?') {
          const std::size_t semi = params.find(';', at);
          numbers.push_back(std::atoi(params.substr(at, semi - at).c_str()));
          if (semi == std::string::npos) break;
          at = semi + 1;
        }
        if (final_byte == 'H') {
          row = numbers.size() > 0 ? numbers[0] - 1 : 0;
          column = numbers.size() > 1 ? numbers[1] - 1 : 0;
        } else if (final_byte == 'J') {
          // 2: all of it; else from the cursor to the end.
          const std::size_t from =
              !numbers.empty() && numbers[0] == 2
                  ? 0
                  : static_cast<std::size_t>(row) * grid.columns + column;
          for (std::size_t at = from; at < grid.cells.size(); ++at)
            grid.cells[at] = Cell{' ', 0x07};
        } else if (final_byte == 'K') {
          for (int c = column; c < grid.columns; ++c)
            grid.At(row, c) = Cell{' ', 0x07};
        } else if (final_byte == 'm') {
          if (numbers.empty()) numbers.push_back(0);
          for (const int n : numbers) {
            if (n == 0) attribute = 0x07;
            if (n == 5) attribute |= 0x80;
            if (n >= 30 && n <= 37)
              attribute = (attribute & 0xF0) | kPcOfAnsi[n - 30];
            if (n >= 90 && n <= 97)
              attribute = (attribute & 0xF0) | (kPcOfAnsi[n - 90] + 8);
            if (n >= 40 && n <= 47)
              attribute = (attribute & 0x8F) | kPcOfAnsi[n - 40] << 4;
          }
        }
        i = end + 1;
        continue;
      }
      // One UTF-8 character: back to its CP437 glyph.
      std::size_t length = 1;
      const unsigned char lead = static_cast<unsigned char>(bytes[i]);
      if (lead >= 0xF0)
        length = 4;
      else if (lead >= 0xE0)
        length = 3;
      else if (lead >= 0xC0)
        length = 2;
      const std::string character = bytes.substr(i, length);
      std::uint8_t glyph = '?';
      for (int g = 0; g < 256; ++g) {
        std::string utf8;
        AppendGlyphUtf8(static_cast<std::uint8_t>(g), &utf8);
        if (utf8 == character && g != 0) {
          glyph = static_cast<std::uint8_t>(g);
          break;
        }
      }
      ASSERT_LT(row, grid.rows);
      ASSERT_LT(column, grid.columns) << "a write past the last column";
      grid.At(row, column) = Cell{glyph, attribute};
      ++column;
      i += length;
    }
  }
  std::string Row(int r) const {
    std::string text;
    for (int c = 0; c < grid.columns; ++c)
      text += static_cast<char>(grid.At(r, c).glyph);
    return text;
  }
  ScreenGrid grid;
  int row = 0;
  int column = 0;
  std::uint8_t attribute = 0x07;
};

ScreenGrid Grid(int columns, int rows) {
  ScreenGrid grid;
  grid.columns = columns;
  grid.rows = rows;
  grid.cells.assign(static_cast<std::size_t>(columns) * rows, Cell{});
  return grid;
}

// Compares the first rows lines over the painted grid's width. The terminal may be taller, and
// what stands below is not looked at; it must not be smaller.
bool SameCells(const ScreenGrid& terminal, const ScreenGrid& grid, int rows) {
  for (int r = 0; r < rows; ++r) {
    for (int c = 0; c < grid.columns; ++c) {
      if (terminal.At(r, c) != grid.At(r, c)) return false;
    }
  }
  return true;
}

// The cube entry is 16 + 36r + 6g + b with levels from 0 to 5. PC colour 6 is 170, 85, 0, nearest
// to levels 3, 1 and 0, which gives 16 + 108 + 6 = 130.
TEST(Xterm256OfPcColourTest, PicksTheNearestFixedEntry) {
  // {PC colour, entry}: the cube for the colours, the grey ramp for the greys.
  const int cases[][2] = {{0, 16},  {1, 19},  {2, 34}, {4, 124},  {6, 130},
                          {7, 248}, {8, 240}, {9, 63}, {14, 227}, {15, 231}};
  for (const auto& c : cases) EXPECT_EQ(Xterm256OfPcColour(c[0]), c[1]) << c[0];
}

// The same attribute 0x9E shows the two readings of its top bit: blink adds ;5 and keeps
// background 44, while ice drops the blink and makes the background 104. Without colours just the
// reset is left.
TEST(SgrForAttributeTest, EachDepthAndBlinkOrIce) {
  struct Case {
    std::uint8_t attribute;
    ColourDepth depth;
    bool ice;
    const char* sgr;
  } const cases[] = {
      {0x07, ColourDepth::k16, false, "\x1b[0;37;40m"},
      {0x1E, ColourDepth::k16, false, "\x1b[0;93;44m"},
      {0x9E, ColourDepth::k16, false, "\x1b[0;5;93;44m"},
      {0x9E, ColourDepth::k16, true, "\x1b[0;93;104m"},
      {0x46, ColourDepth::k256, false, "\x1b[0;38;5;130;48;5;124m"},
      {0x46, ColourDepth::kTrueColour, false,
       "\x1b[0;38;2;170;85;0;48;2;170;0;0m"},
      {0xCF, ColourDepth::kTrueColour, true,
       "\x1b[0;38;2;255;255;255;48;2;255;85;85m"},
      {0x9E, ColourDepth::kNone, false, "\x1b[0m"},
  };
  for (const Case& c : cases) {
    // The casts print the attribute and the depth as numbers; an 8-bit value would come out as a
    // character.
    EXPECT_EQ(SgrForAttribute(c.attribute, c.depth, c.ice), c.sgr)
        << int(c.attribute) << " depth " << int(c.depth);
  }
}

TEST(SgrForColoursTest, ExactOrTheNearestAtEachDepth) {
  const CellColours colours{{250, 100, 10}, {0, 0, 90}};
  struct Case {
    ColourDepth depth;
    bool blink;
    const char* sgr;
  } const cases[] = {
      {ColourDepth::kTrueColour, false, "\x1b[0;38;2;250;100;10;48;2;0;0;90m"},
      {ColourDepth::k256, true, "\x1b[0;5;38;5;202;48;5;17m"},
      // 250,100,10 is nearest light red; 0,0,90 nearest blue.
      {ColourDepth::k16, false, "\x1b[0;91;44m"},
      {ColourDepth::kNone, false, "\x1b[0m"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(SgrForColours(colours, c.blink, c.depth), c.sgr) << int(c.depth);
  }
}

TEST(TerminalPainterTest, DrawsTrueColoursAndRedrawsForANewPalette) {
  ScreenGrid grid;
  grid.columns = 2;
  grid.rows = 1;
  grid.cells = {Cell{'a', 0x07, 1}, Cell{'b', 0x04, 0}};
  grid.true_colours = {{{1, 2, 3}, {4, 5, 6}}};
  TerminalPainter painter(ColourDepth::kTrueColour, false);
  std::string out;
  painter.Paint(grid, 0, 80, 24, &out);
  EXPECT_NE(std::string::npos, out.find("\x1b[0;38;2;1;2;3;48;2;4;5;6ma"));
  EXPECT_NE(std::string::npos, out.find("\x1b[0;38;2;170;0;0;48;2;0;0;0mb"));
  out.clear();
  grid.palette[4] = {9, 9, 9};
  painter.Paint(grid, 0, 80, 24, &out);
  EXPECT_NE(std::string::npos, out.find("\x1b[0;38;2;9;9;9;48;2;0;0;0mb"));
}

TEST(TerminalPainterTest, DrawsTheGridThenOnlyWhatChanged) {
  ScreenGrid grid = Grid(10, 4);
  grid.At(0, 0) = Cell{'A', 0x1E};
  grid.At(3, 9) = Cell{0xDB, 0x9C};  // the last cell of the last row
  grid.At(1, 2) = Cell{0x01, 0x07};  // a control glyph, shown as its picture
  TerminalPainter painter(ColourDepth::k16, false);
  // Two rows more than the grid, so the status line has room without covering the screen.
  MiniTerminal terminal(10, 6);
  std::string bytes;
  painter.Paint(grid, 0, 10, 6, &bytes);
  terminal.Apply(bytes);
  EXPECT_TRUE(SameCells(terminal.grid, grid, 4));
  EXPECT_EQ(painter.status_row(), 5);
  EXPECT_FALSE(painter.status_covers_screen());

  // One changed cell must cost one cursor move, counted from 1, its colours, the glyph and a
  // reset. 0x42 is green (32) on red (41).
  grid.At(2, 5) = Cell{'z', 0x42};
  bytes.clear();
  painter.Paint(grid, 0, 10, 6, &bytes);
  EXPECT_EQ(bytes, "\x1b[3;6H\x1b[0;32;41mz\x1b[0m");
  terminal.Apply(bytes);
  EXPECT_TRUE(SameCells(terminal.grid, grid, 4));
  bytes.clear();
  // With nothing changed not even a reset is written.
  painter.Paint(grid, 0, 10, 6, &bytes);
  EXPECT_EQ(bytes, "");

  // Ctrl-Z and fg: the terminal holds other text; all is drawn again.
  MiniTerminal after_fg(10, 6);
  // Repaint gets no grid, so it has to draw from what the painter remembers and must not assume
  // that the cells already show it.
  after_fg.Apply("garbage");
  bytes.clear();
  painter.Repaint(&bytes);
  after_fg.Apply(bytes);
  EXPECT_TRUE(SameCells(after_fg.grid, grid, 4));
}

TEST(TerminalPainterTest, StatusLineBelowOrOverTheLastRow) {
  ScreenGrid grid = Grid(8, 3);
  // Letters in a colour, so that giving the row back has to restore both the glyphs and the
  // attributes.
  for (int c = 0; c < 8; ++c)
    grid.At(2, c) = Cell{static_cast<std::uint8_t>('a' + c), 0x2F};
  // The terminal is exactly as tall as the screen: the status covers the last
  // row and gives it back when it goes.
  TerminalPainter painter(ColourDepth::k16, false);
  MiniTerminal terminal(8, 3);
  std::string bytes;
  painter.Paint(grid, 0, 8, 3, &bytes);
  EXPECT_TRUE(painter.status_covers_screen());
  painter.Status("-- [PAUSE] line 1: any key --", 8, &bytes);
  terminal.Apply(bytes);
  EXPECT_EQ(terminal.Row(2), "-- [PAU ");  // cut before the last column
  bytes.clear();
  // An empty text takes the status away. No Paint comes in between, so the covered row must come
  // back from the painter's own copy.
  painter.Status("", 8, &bytes);
  terminal.Apply(bytes);
  EXPECT_TRUE(SameCells(terminal.grid, grid, 3));
}

TEST(TerminalPainterTest, ThePromptComesAfterTheLastRowInUse) {
  ScreenGrid grid = Grid(8, 5);
  TerminalPainter painter(ColourDepth::k16, false);
  std::string bytes;
  // Starts as true, so that the first EXPECT_FALSE proves that ExitRow wrote it.
  bool below = true;
  painter.Paint(grid, 0, 8, 5, &bytes);
  EXPECT_EQ(painter.ExitRow(5, &below), 1);
  EXPECT_FALSE(below);
  grid.At(1, 3) = Cell{' ', 0x10};  // a blank in a colour is in use
  painter.Paint(grid, 0, 8, 5, &bytes);
  EXPECT_EQ(painter.ExitRow(5, &below), 3);
  grid.At(4, 0) = Cell{'x', 0x07};  // the terminal's last row: a line end after it
  painter.Paint(grid, 0, 8, 5, &bytes);
  // Rows count from 1 here. The row after the last one in use would be 6, past the terminal's 5,
  // so the answer stays 5 and below asks for a line end.
  EXPECT_EQ(painter.ExitRow(5, &below), 5);
  EXPECT_TRUE(below);
}

TEST(TerminalPainterTest, ATallerGridShowsTheRowsAboutTheCursor) {
  ScreenGrid grid = Grid(4, 10);
  for (int r = 0; r < 10; ++r)
    grid.At(r, 0) = Cell{static_cast<std::uint8_t>('0' + r), 7};
  TerminalPainter painter(ColourDepth::k16, false);
  MiniTerminal terminal(4, 4);
  std::string bytes;
  // Three rows, 6 to 8 (0-based), and the terminal's last row for the status line.
  painter.Paint(grid, 8, 4, 4, &bytes);
  terminal.Apply(bytes);
  EXPECT_EQ(terminal.Row(0), "6   ");
  EXPECT_EQ(terminal.Row(2), "8   ");
  EXPECT_EQ(painter.status_row(), 4);
  EXPECT_TRUE(painter.scrollable());

  // Scrolled: up by one, to the top, a page down, to the bottom; a play that goes
  // on follows the cursor again.
  const struct {
    int rows;
    const char* first;
  } kScrolls[] = {{-1, "5   "}, {TerminalPainter::kTop, "0   "}, {-3, "0   "},
                  {2, "2   "},  {TerminalPainter::kBottom, "7   "}, {5, "7   "}};
  for (const auto& scroll : kScrolls) {
    SCOPED_TRACE(scroll.rows);
    painter.Scroll(scroll.rows);
    bytes.clear();
    painter.Paint(grid, 8, 4, 4, &bytes);
    terminal.Apply(bytes);
    EXPECT_EQ(terminal.Row(0), scroll.first);
  }
  painter.FollowCursor();
  bytes.clear();
  painter.Paint(grid, 3, 4, 4, &bytes);
  terminal.Apply(bytes);
  EXPECT_EQ(terminal.Row(2), "3   ");
}

TEST(TerminalPainterTest, TheStatusLineNeverCoversTheCursorsRow) {
  // A screen as tall as the terminal, the cursor on its last row ("Your choice:").
  ScreenGrid grid = Grid(6, 4);
  for (int r = 0; r < 4; ++r)
    grid.At(r, 0) = Cell{static_cast<std::uint8_t>('0' + r), 7};
  TerminalPainter painter(ColourDepth::k16, false);
  MiniTerminal terminal(6, 4);
  std::string bytes;
  painter.Paint(grid, 3, 6, 4, &bytes);  // no status line: every row shows
  terminal.Apply(bytes);
  EXPECT_EQ(terminal.Row(3), "3     ");
  painter.ReserveStatusRow(true);
  bytes.clear();
  painter.Paint(grid, 3, 6, 4, &bytes);
  painter.Status("-- [PAUSE] --", 6, &bytes);
  terminal.Apply(bytes);
  EXPECT_EQ(terminal.Row(2), "3     ");  // the cursor's row, above the status line
  EXPECT_EQ(terminal.Row(3), "-- [P ");
  // With the cursor higher up, the status line covers the last row as before.
  bytes.clear();
  painter.Paint(grid, 1, 6, 4, &bytes);
  painter.Status("-- [PAUSE] --", 6, &bytes);
  terminal.Apply(bytes);
  EXPECT_EQ(terminal.Row(1), "1     ");
  EXPECT_EQ(terminal.Row(3), "-- [P ");
}

TEST(TerminalPainterTest, TheWayOutTakesTheStatusLineAway) {
  ScreenGrid grid = Grid(6, 4);
  grid.At(0, 0) = Cell{'a', 7};
  TerminalPainter painter(ColourDepth::k16, false);
  {
    // The status line below the rows in use: erased with all below them.
    MiniTerminal terminal(6, 6);
    std::string bytes;
    painter.Paint(grid, 0, 6, 6, &bytes);
    painter.Status("-- [PAUSE] --", 6, &bytes);
    terminal.Apply(bytes + painter.LeaveBytes(6));
    EXPECT_EQ(terminal.Row(0), "a     ");
    EXPECT_EQ(terminal.Row(4), "      ");
    EXPECT_EQ(terminal.row, 1);  // the prompt's row, after the last row in use
  }
  {
    // Over the screen's last row, which is in use: the row drawn again, then a line end.
    grid.At(3, 0) = Cell{'z', 7};
    TerminalPainter full(ColourDepth::k16, false);
    MiniTerminal terminal(6, 4);
    std::string bytes;
    full.Paint(grid, 0, 6, 4, &bytes);
    full.Status("-- [PAUSE] --", 6, &bytes);
    const std::string leave = full.LeaveBytes(4);
    EXPECT_EQ(leave.substr(leave.size() - 2), "\r\n");
    terminal.Apply(bytes + leave.substr(0, leave.size() - 2));
    EXPECT_EQ(terminal.Row(3), "z     ");
  }
}

// A terminal that hands out scripted keys and keeps what is written.
class ScriptedTerminal : public Terminal {
 public:
  explicit ScriptedTerminal(std::deque<int> keys) : keys_(std::move(keys)) {}
  void Write(std::string_view bytes) override { written.append(bytes); }
  bool has_keys() const override { return true; }
  int WaitKey(int timeout_ms) override {
    timeouts.push_back(timeout_ms);
    asked_at.push_back(std::chrono::steady_clock::now());
    statuses.push_back(LastStatus());
    if (keys_.empty()) return kQuit;
    const int key = keys_.front();
    keys_.pop_front();
    return key;
  }
  void Size(int* width, int* height) override {
    *width = 80;
    *height = 30;
  }
  void SetExitBytes(std::string_view) override {}
  void Restore() override {}

  // The text of the last status line written (after its reverse-video start).
  std::string LastStatus() const {
    const std::size_t at = written.rfind("\x1b[7m");
    if (at == std::string::npos) return "";
    const std::size_t end = written.find("\x1b[0m", at);
    return written.substr(at + 4, end - at - 4);
  }
  std::string written;
  std::vector<int> timeouts;
  std::vector<std::chrono::steady_clock::time_point> asked_at;  // when each wait began
  std::vector<std::string> statuses;

 private:
  std::deque<int> keys_;
};

TEST(TerminalSessionTest, StopsAtEachHostStopAndQuitsOnQ) {
  TerminalRequest request;
  request.wait_ms = 1500;
  TerminalSession session(request, false, "file.ans");
  auto terminal = std::make_unique<ScriptedTerminal>(
      std::deque<int>{' ', Terminal::kNoKey, 'q'});
  ScriptedTerminal* const keys = terminal.get();
  session.UseTerminalForTest(std::move(terminal));
  ScreenModel screen(ScreenOptions{});
  TerminalSession::Player player(session, screen);
  player.OnEvent({HostEventKind::kBell, 3, 0, 0}, screen);  // no stop
  player.OnEvent({HostEventKind::kPause, 12, 0, 0}, screen);
  const auto wait_start = std::chrono::steady_clock::now();
  player.OnEvent({HostEventKind::kWait, 13, 0, 0}, screen);
  EXPECT_FALSE(session.quit());
  player.OnEvent({HostEventKind::kMorePrompt, 40, 0, 0}, screen);
  EXPECT_TRUE(session.quit());
  player.OnEvent({HostEventKind::kPause, 41, 0, 0},
                 screen);  // after q: no more stops
  EXPECT_EQ(keys->statuses,
            (std::vector<std::string>{
                "-- [PAUSE] line 12: any key, q quits --",
                "-- [WAIT] line 13: 1500 ms, any key goes on, q quits --",
                "-- more prompt, line 40: any key, q quits --"}));
  ASSERT_EQ(keys->timeouts.size(), 3u);
  EXPECT_EQ(keys->timeouts[0], -1);
  // The wait's time counts from the stop: what it asks the terminal to wait is the
  // 1500 ms less what went by since then (however long this thread was held up), less
  // a millisecond of each rounding down.
  const long long went_by = std::chrono::duration_cast<std::chrono::milliseconds>(
                                keys->asked_at[1] - wait_start)
                                .count();
  EXPECT_GE(keys->timeouts[1], 1500 - went_by - 2);
  EXPECT_LE(keys->timeouts[1], 1500);
  EXPECT_FALSE(session.Finish(screen, {}, ""));
  // The bell goes to the terminal, as it goes to a caller's.
  EXPECT_NE(keys->written.find('\a'), std::string::npos);
}

TEST(TerminalSessionTest, IgnoreMakesNoStop) {
  TerminalRequest request;
  request.pause = PauseMode::kIgnore;
  TerminalSession session(request, false, "file.ans");
  auto terminal = std::make_unique<ScriptedTerminal>(std::deque<int>{});
  ScriptedTerminal* const keys = terminal.get();
  session.UseTerminalForTest(std::move(terminal));
  ScreenModel screen(ScreenOptions{});
  TerminalSession::Player player(session, screen);
  player.OnEvent({HostEventKind::kPause, 1, 0, 0}, screen);
  player.OnEvent({HostEventKind::kBell, 2, 0, 0}, screen);
  player.OnEvent({HostEventKind::kMorePrompt, 2, 0, 0}, screen);
  EXPECT_TRUE(keys->timeouts.empty());
  EXPECT_EQ(keys->written.find('\a'), std::string::npos);  // only the final screen
  EXPECT_FALSE(session.quit());
}

// A terminal whose time passes as it is asked to wait, without a key.
class IdleTerminal : public ScriptedTerminal {
 public:
  IdleTerminal() : ScriptedTerminal({}) {}
  int WaitKey(int timeout_ms) override {
    // Sleeps for real, so that a session which waits through WaitKey is slowed down as by a
    // terminal where nobody types.
    std::this_thread::sleep_for(std::chrono::milliseconds(timeout_ms));
    return kNoKey;
  }
};

TEST(TerminalSessionTest, BaudTakesTenBitsAByte) {
  TerminalRequest request;
  request.baud = 100000;  // 10000 bytes a second
  request.pause = PauseMode::kIgnore;
  TerminalSession session(request, false, "file.ans");
  session.UseTerminalForTest(std::make_unique<IdleTerminal>());
  ScreenModel screen(ScreenOptions{});
  // The player paces from its own start: the time taken counts from before it, so that
  // a pause of this thread between the two cannot shorten what the loop seems to take.
  const auto start = std::chrono::steady_clock::now();
  TerminalSession::Player player(session, screen);
  for (int i = 0; i < 250; ++i) player.Sent(8);  // 2000 bytes: 0.2 s
  const auto took = std::chrono::steady_clock::now() - start;
  EXPECT_GE(took, std::chrono::milliseconds(195));
  EXPECT_FALSE(session.quit());
}

TEST(TerminalOptionsTest, UsageErrors) {
  struct Case {
    std::vector<std::string> words;
    const char* message;
  } const cases[] = {
      {{"view", "--colors", "88", "f"},
       "--colors takes 16, 256 or truecolor, not '88'"},
      {{"view", "--baud", "12", "f"},
       "--baud takes a number from 50 to 1000000"},
      {{"view", "--wait-ms", "-1", "f"},
       "--wait-ms takes a number from 0 to 600000"},
      {{"view", "--watch", "-"}, "--watch needs a file, not standard input"},
      {{"view", "--text", "--alt", "f"}, "shape the terminal view, not --text"},
      {{"view", "--pause", "interactive", "--html", "-", "f"},
       "shape the terminal view"},
      {{"view", "--pause", "sometimes", "f"},
       "--pause takes interactive or ignore (frames or none with --html or --png), not "
       "'sometimes'"},
      {{"view", "--pause=sometimes", "--html", "-", "f"},
       "--pause takes frames or none, not 'sometimes'"},
      {{"view", "--watch", "f"}, "--watch needs standard output on a terminal"},
  };
  for (const Case& c : cases) {
    std::string out, err;
    EXPECT_EQ(RunVorn(c.words, false, &out, &err), kViewUsage) << c.message;
    EXPECT_NE(err.find(c.message), std::string::npos) << err;
  }
}

}  // namespace
}  // namespace vorn
