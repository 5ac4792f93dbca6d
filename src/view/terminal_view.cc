/*
 * Shows a played screen on the user's terminal and holds the play for pauses, waits, a simulated
 * line speed and file changes. A Player stands for one run: it points the session at the run's
 * screen model, and its events and byte counts lead to Draw, where the painter compares the grid
 * with the cells it last sent and writes the differences. Stop and WaitForChange show a status
 * line and read keys in a loop. Quitting and a changed file are flags in the session that make the
 * run skip its later stops. Open must succeed before a Player is made.
 */
#include "view/terminal_view.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <functional>
#include <system_error>
#include <utility>

#include "shell/console.h"
#include "text/cp437.h"
#include "view/palette.h"

namespace vorn {
namespace {

// The longest time between two looks at the watched files, and so about the longest a save goes
// unnoticed while a stop waits.
constexpr int kWatchPollMs = 200;
constexpr char kScrollKeys[] = "arrows/PgUp/PgDn/Home/End scroll";
// While the bytes are behind their time, the screen is still drawn this often.
constexpr auto kPaintInterval = std::chrono::milliseconds(30);

// Takes plain digits only: no sign, space or point. At most seven digits are read, so the number
// stays below 10,000,000 and cannot overflow even a 32-bit long. On false, value is left as it
// was.
bool ParseCount(const std::string& text, long low, long high, long* value) {
  if (text.empty() || text.size() > 7) return false;
  long number = 0;
  for (const char c : text) {
    if (c < '0' || c > '9') return false;
    number = number * 10 + (c - '0');
  }
  if (number < low || number > high) return false;
  *value = number;
  return true;
}

}  // namespace

// What a file is on the disk, to see it change: absent, or its time and size.
struct FileStamp {
  bool exists = false;
  std::filesystem::file_time_type time{};
  std::uintmax_t size = 0;
  bool operator==(const FileStamp& other) const {
    return exists == other.exists && time == other.time && size == other.size;
  }
  bool operator!=(const FileStamp& other) const { return !(*this == other); }
};

namespace {

// Never throws: a file that cannot be read gives a stamp with exists false. For a missing file the
// time is the library's fixed error value, so two looks at it compare equal and its absence is not
// taken for a change.
FileStamp StampOf(const std::string& name) {
  FileStamp stamp;
  std::error_code error;
  const std::filesystem::path path = std::filesystem::u8path(name);
  stamp.time = std::filesystem::last_write_time(path, error);
  if (error) return stamp;
  stamp.size = std::filesystem::file_size(path, error);
  if (error) return stamp;
  stamp.exists = true;
  return stamp;
}

// The stamps keep the order of the names, so two lists can be compared as a whole only when they
// come from the same list of names.
std::vector<FileStamp> StampsOf(const std::vector<std::string>& names) {
  std::vector<FileStamp> stamps;
  for (const std::string& name : names) stamps.push_back(StampOf(name));
  return stamps;
}

bool IsQuitKey(int key) {
  return key == Terminal::kQuit || key == 'q' || key == 'Q';
}

}  // namespace

// Only a terminal that claims 24-bit colour through COLORTERM gets it; the 256 colours are used
// only when they are asked for.
ColourDepth DefaultColourDepth() {
  const char* const claim = std::getenv("COLORTERM");
  if (claim != nullptr &&
      (std::strcmp(claim, "truecolor") == 0 || std::strcmp(claim, "24bit") == 0)) {
    return ColourDepth::kTrueColour;
  }
  return ColourDepth::k16;
}

bool TerminalIsDumb() {
  const char* const term = std::getenv("TERM");
  return term != nullptr && std::strcmp(term, "dumb") == 0;
}

// Tells the caller whether the next word belongs to the option; takes_value is set to false for an
// unknown word too. The --pause option is not known here, since its values are told apart by
// IsTerminalPause.
bool IsTerminalOption(const std::string& word, bool* takes_value) {
  *takes_value = word == "--colors" || word == "--wait-ms" || word == "--baud";
  return *takes_value || word == "--alt" || word == "--watch";
}

bool IsTerminalPause(const std::string& value) {
  return value == "interactive" || value == "ignore";
}

// Expects a word and value already picked out by the two functions above: a --pause value other
// than interactive counts as ignore, and an unknown word is accepted without effect beyond
// options_given. On false only usage explains what was wrong, and the request may be partly
// filled.
bool ReadTerminalOption(const std::string& word, const std::string& value,
                        TerminalRequest* request, std::string* usage) {
  request->options_given = true;
  if (word == "--pause") {
    request->pause =
        value == "interactive" ? PauseMode::kInteractive : PauseMode::kIgnore;
  } else if (word == "--alt") {
    request->alternate_screen = true;
  } else if (word == "--watch") {
    request->watch = true;
  } else if (word == "--colors") {
    request->colours_given = true;
    if (value == "16") {
      request->colours = ColourDepth::k16;
    } else if (value == "256") {
      request->colours = ColourDepth::k256;
    } else if (value == "truecolor") {
      request->colours = ColourDepth::kTrueColour;
    } else {
      *usage = "--colors takes 16, 256 or truecolor, not '" + value + "'";
      return false;
    }
  } else if (word == "--wait-ms") {
    long number = 0;
    if (!ParseCount(value, 0, 600000, &number)) {
      *usage = "--wait-ms takes a number from 0 to 600000, not '" + value + "'";
      return false;
    }
    request->wait_ms = static_cast<int>(number);
  } else if (word == "--baud") {
    long number = 0;
    if (!ParseCount(value, 50, 1000000, &number)) {
      *usage = "--baud takes a number from 50 to 1000000, not '" + value + "'";
      return false;
    }
    request->baud = number;
  }
  return true;
}

namespace {

// The attribute and 24-bit colours of a cell as one number, to see when they change.
long Colouring(const Cell& cell) { return static_cast<long>(cell.colours) << 8 | cell.attribute; }

}  // namespace

int Xterm256OfPcColour(int pc_colour) { return Xterm256OfRgb(kPcPalette[pc_colour & 15]); }

// Finds the nearest colour by squared distance over the 6x6x6 cube (16 to 231) and the grey ramp
// (232 to 255). The first 16 are left out because terminals let users change them. For 85,85,85
// the result is 240: its grey is 8 + 10 * 8 = 88, off by 3 a channel, while the cube's 95 is off
// by 10.
int Xterm256OfRgb(const PaletteColour& want) {
  static const int kLevels[6] = {0, 95, 135, 175, 215, 255};
  const auto distance = [&](int red, int green, int blue) {
    return (red - want.red) * (red - want.red) +
           (green - want.green) * (green - want.green) +
           (blue - want.blue) * (blue - want.blue);
  };
  int best = 16;
  int best_distance = 1 << 30;
  for (int index = 16; index < 256; ++index) {
    int red, green, blue;
    if (index < 232) {
      red = kLevels[(index - 16) / 36];
      green = kLevels[(index - 16) / 6 % 6];
      blue = kLevels[(index - 16) % 6];
    } else {
      red = green = blue = 8 + 10 * (index - 232);
    }
    const int d = distance(red, green, blue);
    // Strictly less, so that of two equally near colours the lower index wins: pure black is 16.
    if (d < best_distance) {
      best = index;
      best_distance = d;
    }
  }
  return best;
}

// The sequence starts with a reset, so it holds whatever was set before. With ice the blink bit is
// not sent as blinking but adds 8 to the background, which gives the bright backgrounds 8 to 15.
std::string SgrForAttribute(std::uint8_t attribute, ColourDepth depth,
                            bool ice) {
  if (depth == ColourDepth::kNone) return "\x1b[0m";
  const int foreground = Foreground(attribute);
  const int background =
      Background(attribute) | (ice && Blinks(attribute) ? 8 : 0);
  std::string sgr = "\x1b[0";
  if (!ice && Blinks(attribute)) sgr += ";5";
  const auto colour = [&](int pc, bool back) {
    switch (depth) {
      case ColourDepth::k256:
        sgr += back ? ";48;5;" : ";38;5;";
        sgr += std::to_string(Xterm256OfPcColour(pc));
        break;
      case ColourDepth::kTrueColour: {
        const PaletteColour& rgb = kPcPalette[pc & 15];
        sgr += back ? ";48;2;" : ";38;2;";
        sgr += std::to_string(rgb.red) + ";" + std::to_string(rgb.green) + ";" +
               std::to_string(rgb.blue);
        break;
      }
      default: {
        // "\x1b[31m" without its ends.
        const std::string single = SgrForPcColour(pc, back);
        // Drops ESC and "[" in front and "m" at the end: of the five characters of ESC[31m,
        // substr(2, 2) keeps 31, which then joins the longer sequence.
        sgr += ";" + single.substr(2, single.size() - 3);
        break;
      }
    }
  };
  colour(foreground, false);
  colour(background, true);
  sgr += "m";
  return sgr;
}

// The counterpart of SgrForAttribute for colours given as RGB: the smaller depths take the nearest
// colour they have. Ice has no say here, so the caller must already have settled both the
// background and the blink.
std::string SgrForColours(const CellColours& colours, bool blink, ColourDepth depth) {
  if (depth == ColourDepth::kNone) return "\x1b[0m";
  std::string sgr = blink ? "\x1b[0;5" : "\x1b[0";
  for (const bool back : {false, true}) {
    const PaletteColour& rgb = back ? colours.background : colours.foreground;
    switch (depth) {
      case ColourDepth::kTrueColour:
        sgr += back ? ";48;2;" : ";38;2;";
        sgr += std::to_string(rgb.red) + ";" + std::to_string(rgb.green) + ";" +
               std::to_string(rgb.blue);
        break;
      case ColourDepth::k256:
        sgr += back ? ";48;5;" : ";38;5;";
        sgr += std::to_string(Xterm256OfRgb(rgb));
        break;
      default: {
        const std::string single = SgrForPcColour(NearestPcColour(rgb), back);
        sgr += ";" + single.substr(2, single.size() - 3);
        break;
      }
    }
  }
  return sgr + "m";
}

// A cell with colours 0 is coloured by its attribute, and any other value is an index from 1 into
// true_colours_. The attribute alone is enough only under the default palette; with a changed one
// the terminal's own 16 colours would be wrong, so the palette's RGB values are sent instead.
std::string TerminalPainter::SgrForCell(const Cell& cell) const {
  if (cell.colours == 0 && palette_ == DefaultPalette()) {
    return SgrForAttribute(cell.attribute, depth_, ice_);
  }
  CellColours shown;
  if (cell.colours != 0) {
    shown = true_colours_[cell.colours - 1];
  } else {
    const int background = Background(cell.attribute) | (ice_ && Blinks(cell.attribute) ? 8 : 0);
    shown = {palette_[Foreground(cell.attribute)], palette_[background]};
  }
  return SgrForColours(shown, !ice_ && Blinks(cell.attribute), depth_);
}

void TerminalPainter::Paint(const ScreenGrid& grid, int cursor_row, int width,
                            int height, std::string* out) {
  // A new palette changes cells that did not change.
  if (grid.palette != palette_) {
    palette_ = grid.palette;
    shown_.clear();
  }
  // The grid's table only grows; a shorter one is another screen's.
  if (grid.true_colours.size() < true_colours_.size()) {
    true_colours_.clear();
    shown_.clear();
  }
  true_colours_.insert(true_colours_.end(),
                       grid.true_colours.begin() + static_cast<std::ptrdiff_t>(true_colours_.size()),
                       grid.true_colours.end());
  // A screen as tall as the terminal keeps all its rows; the status line then
  // covers the last one while it shows. A taller one keeps the last row for the
  // status line, and so does one whose cursor is on the row it would cover.
  const int columns = std::max(1, std::min(grid.columns, width));
  // With 25 rows on both sides, all are shown from top 0. If a status line is coming and the
  // cursor is on row 24, rows becomes 24 and top becomes 24 - 24 + 1 = 1: the first row leaves the
  // view and the cursor stays visible above the status line.
  int rows = std::max(1, std::min(grid.rows, height));
  const auto top_for = [&](int shown) {
    if (grid.rows <= shown) return 0;
    // A negative scroll_top_ means that the view follows the cursor and keeps it on the lowest row
    // shown; otherwise the user's own scroll position counts.
    const int wanted = scroll_top_ >= 0 ? scroll_top_ : cursor_row - shown + 1;
    return std::clamp(wanted, 0, grid.rows - shown);
  };
  int top = top_for(rows);
  if (rows == height && height > 1 &&
      (grid.rows > height || (status_coming_ && cursor_row - top == rows - 1))) {
    rows = height - 1;
    // One row fewer moves the window, so top has to be worked out again with the new count.
    top = top_for(rows);
  }
  // The clamped value is kept, so that the next scroll step starts from a row that is really
  // shown, even after the terminal has changed its size.
  if (scroll_top_ >= 0) scroll_top_ = top;
  grid_rows_ = grid.rows;
  // The remembered cells describe the terminal only while the window has the same place and size.
  // After any change of these the comparison would skip cells that now show something else.
  const bool full = shown_.empty() || shown_columns_ != columns ||
                    shown_rows_ != rows || shown_top_ != top;
  if (full) {
    *out += "\x1b[0m\x1b[H\x1b[2J";
    shown_.assign(static_cast<std::size_t>(rows) * columns, Cell{});
    shown_columns_ = columns;
    shown_rows_ = rows;
    shown_top_ = top;
    // The clearing has wiped the status line as well, so LeaveBytes must not try to give its row
    // back.
    status_shown_ = false;
  }
  // Counted from 1, as the terminal counts, unlike top and the loop rows: the row below the screen
  // if there is one, else the screen's last row.
  status_row_ = rows < height ? rows + 1 : rows;
  long attribute = -1;  // unknown: the next cell sets it
  int at_row = -1;
  int at_column = -1;
  for (int row = 0; row < rows; ++row) {
    for (int column = 0; column < columns; ++column) {
      const Cell& cell = grid.At(top + row, column);
      Cell& shown = shown_[static_cast<std::size_t>(row) * columns + column];
      if (!full && cell == shown) continue;
      shown = cell;
      // A run of neighbouring changed cells needs one cursor move only. The first cell of a row
      // always gets a move if it is written, so the output does not depend on how the terminal
      // wraps.
      if (at_row != row || at_column != column) {
        *out += "\x1b[" + std::to_string(row + 1) + ";" +
                std::to_string(column + 1) + "H";
      }
      if (Colouring(cell) != attribute) {
        *out += SgrForCell(cell);
        attribute = Colouring(cell);
      }
      AppendGlyphUtf8(cell.glyph, out);
      at_row = row;
      at_column = column + 1;
    }
  }
  if (attribute != -1) *out += "\x1b[0m";
}

// Gives the row, counted from 1, where the shell can go on. With 10 rows in use on a terminal of
// 25 it is 11; with 25 in use there is none left, so below is set and the row is 25. A blank cell
// with a background or blink in its attribute counts as in use.
int TerminalPainter::ExitRow(int height, bool* below) const {
  int used = 0;  // rows down to the last one that shows anything
  for (int row = 0; row < shown_rows_; ++row) {
    for (int column = 0; column < shown_columns_; ++column) {
      const Cell& cell = shown_[static_cast<std::size_t>(row) * shown_columns_ + column];
      if ((cell.glyph != ' ' && cell.glyph != 0) || Background(cell.attribute) != 0 ||
          Blinks(cell.attribute)) {
        used = row + 1;
        break;
      }
    }
  }
  *below = used >= height;
  return *below ? height : used + 1;
}

// Changes only the position; the caller must paint afterwards. The first step starts from the rows
// on show, where following the cursor had left them. From then on the position is fixed, at the
// bottom too, until FollowCursor.
void TerminalPainter::Scroll(int rows) {
  const int from = scroll_top_ >= 0 ? scroll_top_ : shown_top_;
  const int last = std::max(0, grid_rows_ - shown_rows_);
  if (rows == kTop) {
    scroll_top_ = 0;
  } else if (rows == kBottom) {
    scroll_top_ = last;
  } else {
    scroll_top_ = std::clamp(from + rows, 0, last);
  }
}

// Writes the whole row, counted from 0, from the remembered cells and without the grid, so it can
// restore a row that the status line covers. It moves the cursor and sets the colours itself and
// relies on nothing sent before.
void TerminalPainter::AppendRow(int row, std::string* out) const {
  *out += "\x1b[" + std::to_string(row + 1) + ";1H";
  long attribute = -1;
  for (int column = 0; column < shown_columns_; ++column) {
    const Cell& cell = shown_[static_cast<std::size_t>(row) * shown_columns_ + column];
    if (Colouring(cell) != attribute) {
      *out += SgrForCell(cell);
      attribute = Colouring(cell);
    }
    AppendGlyphUtf8(cell.glyph, out);
  }
  *out += "\x1b[0m";
}

// Works without a screen model, but only at the size of the last Paint. The status line is gone
// afterwards, so the caller has to write it again.
void TerminalPainter::Repaint(std::string* out) {
  *out += "\x1b[0m\x1b[H\x1b[2J";
  for (int row = 0; row < shown_rows_; ++row) AppendRow(row, out);
  status_shown_ = false;
}

// Only builds the bytes, which the terminal keeps for its exit. The covered row must come before
// the final cursor move, since AppendRow moves the cursor itself.
std::string TerminalPainter::LeaveBytes(int height) const {
  std::string bytes;
  // A status line over the screen's last row gives the row back.
  if (status_shown_ && status_row_ <= shown_rows_) AppendRow(status_row_ - 1, &bytes);
  bool below = false;
  const int row = ExitRow(height, &below);
  // Below the rows in use the view holds only blank rows and the status line: all
  // of it goes.
  bytes += "\x1b[" + std::to_string(row) + ";1H";
  // With no free row left, the line break on the last row scrolls the terminal by one and makes
  // room for the prompt.
  bytes += below ? "\r\n" : "\x1b[J";
  return bytes;
}

// An empty text takes the status line away: the covered row of the screen is drawn again, or a row
// of its own is cleared to its end. Draw again after anything that clears the terminal, since the
// line is not part of the remembered cells.
void TerminalPainter::Status(std::string_view text, int width,
                             std::string* out) {
  status_shown_ = !text.empty();
  *out += "\x1b[" + std::to_string(status_row_) + ";1H\x1b[0m";
  if (text.empty() && status_row_ <= shown_rows_) {
    // The screen's own last row again.
    AppendRow(status_row_ - 1, out);
    return;
  }
  if (!text.empty()) {
    // Kept off the last column, so that no terminal wraps it.
    const std::size_t room =
        width > 1 ? static_cast<std::size_t>(width - 1) : 1;
    *out += "\x1b[7m";
    out->append(text.substr(0, room));
    *out += "\x1b[0m";
  }
  *out += "\x1b[K";
}

// An environment that forbids colours wins even over --colors; after that the option counts, and
// then the guess from COLORTERM.
TerminalSession::TerminalSession(const TerminalRequest& request, bool ice,
                                 std::string name)
    : request_(request),
      name_(std::move(name)),
      painter_(EnvironmentAllowsColours()
                   ? (request.colours_given ? request.colours : DefaultColourDepth())
                   : ColourDepth::kNone,
               ice) {}

TerminalSession::~TerminalSession() { Close(); }

bool TerminalSession::Open(std::string* why) {
  return OpenTerminal(request_.alternate_screen, &terminal_, why);
}

// Without keys a pause that has no time limit would have nothing to end it, so such a terminal is
// never stopped for.
bool TerminalSession::interactive() const {
  return request_.pause != PauseMode::kIgnore && terminal_->has_keys();
}

// Needed when the terminal no longer shows what the painter remembers, as after fg or a resize.
// While a model is playing it is drawn afresh at the current size; without one only the remembered
// cells are left to draw from.
void TerminalSession::Repaint() {
  if (playing_ != nullptr) {
    // The terminal's size may have changed: the screen is cut to it again.
    painter_.Invalidate();
    Draw(*playing_);
    return;
  }
  std::string bytes;
  painter_.Repaint(&bytes);
  terminal_->Write(bytes);
  UpdateLeaveBytes();
}

// Renewed whenever the picture or the status line changes, because a signal handler can only write
// bytes that were made beforehand. The 80 by 25 holds where the terminal does not tell its size.
void TerminalSession::UpdateLeaveBytes() {
  int width = 80;
  int height = 25;
  terminal_->Size(&width, &height);
  terminal_->SetExitBytes(painter_.LeaveBytes(height));
}

void TerminalSession::Draw(const ScreenModel& screen) {
  int width = 80;
  int height = 25;
  terminal_->Size(&width, &height);
  std::string bytes;
  painter_.Paint(screen.grid(), screen.cursor_row(), width, height, &bytes);
  // Set before the write, so that a signal in the middle of it already finds the way out that fits
  // the new picture.
  terminal_->SetExitBytes(painter_.LeaveBytes(height));
  terminal_->Write(bytes);
}

// True only if the key was used for scrolling. On a screen that fits the terminal the arrows are
// not taken, so in Stop they count as any other key and end the pause.
bool TerminalSession::ScrollFor(int key) {
  if (playing_ == nullptr || !painter_.scrollable()) return false;
  // A page is one row less than the rows shown, so that one row stays in sight: with 24 shown it
  // moves by 23.
  const int page = std::max(1, painter_.shown_rows() - 1);
  switch (key) {
    case Terminal::kUp: painter_.Scroll(-1); break;
    case Terminal::kDown: painter_.Scroll(1); break;
    case Terminal::kPageUp: painter_.Scroll(-page); break;
    case Terminal::kPageDown: painter_.Scroll(page); break;
    case Terminal::kHome: painter_.Scroll(TerminalPainter::kTop); break;
    case Terminal::kEnd: painter_.Scroll(TerminalPainter::kBottom); break;
    default: return false;
  }
  Draw(*playing_);
  return true;
}

bool TerminalSession::scrollable() const {
  return playing_ != nullptr && painter_.scrollable();
}

// Turns the top, counted from 0, into rows counted from 1, both ends included: top 27 with 24 rows
// shown of 100 reads "rows 28-51 of 100".
std::string TerminalSession::RowsShown() const {
  return "rows " + std::to_string(painter_.shown_top() + 1) + "-" +
         std::to_string(painter_.shown_top() + painter_.shown_rows()) + " of " +
         std::to_string(painter_.grid_rows());
}

// A change stays noted in changed_ until the next Player is made, and meanwhile the current run
// skips its stops and its timing.
bool TerminalSession::WatchedChanged() {
  if (!request_.watch || run_watched_.empty()) return false;
  if (StampsOf(run_watched_) == run_stamps_) return false;
  changed_ = true;
  return true;
}

// Returns true if the play goes on, false after a quit or a file change. A negative timeout waits
// without limit. The status is a function because its text can change with each scroll step, as
// the row numbers do.
bool TerminalSession::Stop(const std::function<std::string()>& status, int timeout_ms) {
  using Clock = std::chrono::steady_clock;
  const Clock::time_point end =
      Clock::now() + std::chrono::milliseconds(timeout_ms);
  // The cursor's row stays in sight above the status line.
  painter_.ReserveStatusRow(true);
  if (playing_ != nullptr) Draw(*playing_);
  bool shown = false;
  for (;;) {
    int width = 80;
    int height = 25;
    terminal_->Size(&width, &height);
    std::string bytes;
    if (!shown) {
      painter_.Status(status(), width, &bytes);
      terminal_->Write(bytes);
      terminal_->SetExitBytes(painter_.LeaveBytes(height));
      shown = true;
    }
    int left = -1;
    if (timeout_ms >= 0) {
      left = static_cast<int>(
          std::chrono::duration_cast<std::chrono::milliseconds>(end -
                                                                Clock::now())
              .count());
      // A negative value would mean to wait for ever, so a time that has already run out becomes
      // 0.
      if (left < 0) left = 0;
    }
    // With --watch the files are looked at while the stop waits: a save ends it.
    bool polling = false;
    if (request_.watch && !run_watched_.empty() && (left < 0 || left > kWatchPollMs)) {
      // A wait of 1000 ms is cut into pieces of 200 ms, with a look at the files after each. The
      // last 200 ms or less are one plain wait, after which no key means that the time is over.
      left = kWatchPollMs;
      polling = true;
    }
    const int key = terminal_->WaitKey(left);
    if (key == Terminal::kRedraw) {
      // The end time was fixed before the loop, so a redraw or a scroll step does not make a timed
      // stop longer.
      Repaint();
      shown = false;
      continue;
    }
    if (IsQuitKey(key)) {
      quit_ = true;
      // The status line stays here; Close takes it away with the leave bytes.
      return false;
    }
    if (ScrollFor(key)) {
      shown = false;
      continue;
    }
    const bool changed = WatchedChanged();
    if (!changed && key == Terminal::kNoKey && polling) continue;
    // A key, the time ran out or a file changed: the status line goes, and the
    // play goes on (or, after a change, ends for the next one).
    bytes.clear();
    painter_.Status("", width, &bytes);
    painter_.FollowCursor();
    painter_.ReserveStatusRow(false);
    terminal_->Write(bytes);
    terminal_->SetExitBytes(painter_.LeaveBytes(height));
    return !changed;
  }
}

TerminalSession::Player::Player(TerminalSession& session,
                                const ScreenModel& screen,
                                const std::vector<std::string>& watched)
    : session_(session),
      screen_(screen),
      start_(Clock::now()),
      last_paint_(start_) {
  // The session keeps a pointer and not a copy, so the screen must live as long as the Player,
  // whose destructor clears the pointer.
  session_.playing_ = &screen_;
  session_.changed_ = false;
  session_.run_watched_ = watched;
  // Stamped before the play begins, so that WaitForChange can notice a save made in the meantime.
  session_.run_stamps_ = StampsOf(watched);
  // The terminal may still show something else, such as an earlier run, so nothing remembered may
  // be skipped in the first drawing.
  session_.painter_.Invalidate();
  session_.painter_.FollowCursor();
  session_.Draw(screen_);
}

TerminalSession::Player::~Player() { session_.playing_ = nullptr; }

void TerminalSession::Player::Paint() {
  session_.Draw(screen_);
  last_paint_ = Clock::now();
}

// Runs for each host event, but only a pause, a wait and a more prompt stop the play. The result
// of Stop is not needed here, since quit_ and changed_ carry it to the next calls.
void TerminalSession::Player::OnEvent(const HostEvent& event,
                                      const ScreenModel& screen) {
  if (session_.quit_ || session_.changed_) return;
  // The caller's terminal beeps where the host sends the bell; --pause ignore
  // plays nothing but the final screen.
  if (event.kind == HostEventKind::kBell && session_.request_.pause != PauseMode::kIgnore) {
    session_.terminal_->Write("\a");
    return;
  }
  if (!session_.interactive()) return;
  const std::string line = " line " + std::to_string(event.line);
  std::string status;
  int timeout_ms = -1;
  switch (event.kind) {
    case HostEventKind::kPause:
      status = "-- [PAUSE]" + line + ": any key, q quits";
      break;
    case HostEventKind::kWait:
      status = "-- [WAIT]" + line + ": " +
               std::to_string(session_.request_.wait_ms) +
               " ms, any key goes on, q quits";
      timeout_ms = session_.request_.wait_ms;
      break;
    case HostEventKind::kMorePrompt:
      status = "-- more prompt," + line + ": any key, q quits";
      break;
    default:
      return;
  }
  (void)screen;
  // Without a baud rate Sent paints nothing, so the screen as it stands at this event has to be
  // drawn now.
  Paint();
  const bool timed = timeout_ms >= 0;
  session_.Stop(
      [&]() {
        // A wait runs out by itself: its time is not for reading the rows above.
        return status + (session_.scrollable() && !timed ? ", " + std::string(kScrollKeys) : "") +
               " --";
      },
      timeout_ms);
  // The time of a stop is not owed by the bytes after it.
  if (session_.request_.baud > 0) {
    // Moves the start so that the bytes sent so far are due exactly now. At 2400 baud, 4800 bytes
    // take 20 s, so the start is set 20 s back, however long the stop lasted.
    start_ =
        Clock::now() - std::chrono::microseconds(static_cast<long long>(
                           sent_ * 10'000'000 /
                           static_cast<std::uint64_t>(session_.request_.baud)));
  }
}

// Holds the play back to the line speed. The due time comes from all bytes since the start and not
// from this call alone, so small errors do not add up: at 2400 baud, byte 240 is due after 1 s.
void TerminalSession::Player::Sent(std::size_t bytes) {
  const long baud = session_.request_.baud;
  if (baud <= 0 || session_.quit_ || session_.changed_) return;
  sent_ += bytes;
  // Ten bits a byte: eight, a start bit and a stop bit.
  const Clock::time_point due =
      start_ + std::chrono::microseconds(static_cast<long long>(
                   sent_ * 10'000'000 / static_cast<std::uint64_t>(baud)));
  Clock::time_point now = Clock::now();
  // Paints if the last picture is old or if a long wait lies ahead, during which the viewer should
  // see what the bytes have drawn.
  if (now - last_paint_ >= kPaintInterval || due - now >= kPaintInterval)
    Paint();
  while (!session_.quit_) {
    now = Clock::now();
    const long long left =
        std::chrono::duration_cast<std::chrono::milliseconds>(due - now)
            .count();
    // Less than a millisecond counts as nothing left; the rest is not lost, as the next due time
    // still includes it.
    if (left <= 0) return;
    // Keys other than quit are swallowed here, and the loop then waits for the time that remains.
    const int key = session_.terminal_->WaitKey(static_cast<int>(left));
    if (key == Terminal::kRedraw) {
      session_.Repaint();
    } else if (IsQuitKey(key)) {
      session_.quit_ = true;
    }
  }
}

// Returns true if the files should be played again, and false if the view is over.
bool TerminalSession::Finish(const ScreenModel& screen,
                             const std::vector<std::string>& watched,
                             const std::string& problem) {
  // After q the screen stays as it was when the key came; after a change the
  // next run draws.
  if (quit_) return false;
  if (changed_) return true;
  Draw(screen);
  if (request_.watch) return WaitForChange(watched, problem);
  // A screen taller than the terminal waits at its end for the scroll keys.
  if (terminal_->has_keys() && scrollable()) {
    // Scroll keys are handled inside Stop and any other key ends it. This also holds with --pause
    // ignore, as the rows above could not be reached otherwise.
    Stop([&]() { return "-- " + name_ + ", " + RowsShown() + ": " + kScrollKeys + ", q quits --"; },
         -1);
  } else if (request_.alternate_screen && interactive()) {
    // Leaving the alternate screen takes the picture away, so a key is waited for first. On the
    // normal screen it stays visible and no stop is needed.
    Stop([&]() { return "-- end of " + name_ + ": any key quits --"; }, -1);
  }
  return false;
}

// Waits without a time limit: true when a watched file differs from its stamp, false on a quit
// key.
bool TerminalSession::WaitForChange(const std::vector<std::string>& watched,
                                    const std::string& problem) {
  // Against the files as they were when the run began: a save made while it
  // played is not lost.
  const std::vector<FileStamp> before =
      run_watched_ == watched ? run_stamps_ : StampsOf(watched);
  painter_.ReserveStatusRow(true);
  if (playing_ != nullptr) Draw(*playing_);
  bool status_shown = false;
  for (;;) {
    int width = 80;
    int height = 25;
    terminal_->Size(&width, &height);
    std::string bytes;
    if (!status_shown) {
      // A problem comes first, so that it stays readable until the next save.
      const std::string status =
          !problem.empty() ? "-- " + problem + "; watching, q quits --"
          : scrollable()   ? "-- watching " + name_ + ": " + kScrollKeys + ", q quits --"
                           : "-- watching " + name_ + ": q quits --";
      // Where no screen was drawn yet, the status line is on the top row.
      painter_.Status(status, width, &bytes);
      terminal_->Write(bytes);
      terminal_->SetExitBytes(painter_.LeaveBytes(height));
      status_shown = true;
    }
    const int key = terminal_->WaitKey(kWatchPollMs);
    if (IsQuitKey(key)) {
      quit_ = true;
      return false;
    }
    if (key == Terminal::kRedraw) {
      Repaint();
      status_shown = false;
    } else if (ScrollFor(key)) {
      status_shown = false;
    }
    // Looked at after each key as well as after each 200 ms without one, so steady scrolling does
    // not put off the next run.
    if (StampsOf(watched) != before) {
      bytes.clear();
      painter_.Status("", width, &bytes);
      painter_.ReserveStatusRow(false);
      terminal_->Write(bytes);
      terminal_->SetExitBytes(painter_.LeaveBytes(height));
      return true;
    }
  }
}

// May be called more than once, as the destructor calls it again, and does nothing if no terminal
// was opened.
void TerminalSession::Close() {
  if (closed_ || terminal_ == nullptr) return;
  closed_ = true;
  // The way out takes the status line away, wherever it is.
  UpdateLeaveBytes();
  terminal_->Restore();
}

}  // namespace vorn
