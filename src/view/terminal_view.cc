#include "view/terminal_view.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <system_error>
#include <utility>

#include "shell/console.h"
#include "text/cp437.h"
#include "view/palette.h"

namespace vorn {
namespace {

constexpr int kWatchPollMs = 200;
// While the bytes are behind their time, the screen is still drawn this often.
constexpr auto kPaintInterval = std::chrono::milliseconds(30);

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

// What a file is on the disk, to see it change: absent, or its time and size.
struct FileStamp {
  bool exists = false;
  std::filesystem::file_time_type time{};
  std::uintmax_t size = 0;
  bool operator==(const FileStamp& other) const {
    return exists == other.exists && time == other.time && size == other.size;
  }
};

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

std::vector<FileStamp> StampsOf(const std::vector<std::string>& names) {
  std::vector<FileStamp> stamps;
  for (const std::string& name : names) stamps.push_back(StampOf(name));
  return stamps;
}

bool IsQuitKey(int key) {
  return key == Terminal::kQuit || key == 'q' || key == 'Q';
}

}  // namespace

bool TerminalIsDumb() {
  const char* const term = std::getenv("TERM");
  return term != nullptr && std::strcmp(term, "dumb") == 0;
}

bool IsTerminalOption(const std::string& word, bool* takes_value) {
  *takes_value = word == "--colors" || word == "--wait-ms" || word == "--baud";
  return *takes_value || word == "--alt" || word == "--watch";
}

bool IsTerminalPause(const std::string& value) {
  return value == "interactive" || value == "ignore";
}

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
    if (d < best_distance) {
      best = index;
      best_distance = d;
    }
  }
  return best;
}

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
  // covers the last one while it shows.
  const int rows = std::max(1, std::min(grid.rows, height));
  const int columns = std::max(1, std::min(grid.columns, width));
  int top = 0;
  if (grid.rows > rows)
    top = std::clamp(cursor_row - rows + 1, 0, grid.rows - rows);
  const bool full = shown_.empty() || shown_columns_ != columns ||
                    shown_rows_ != rows || shown_top_ != top;
  if (full) {
    *out += "\x1b[0m\x1b[H\x1b[2J";
    shown_.assign(static_cast<std::size_t>(rows) * columns, Cell{});
    shown_columns_ = columns;
    shown_rows_ = rows;
    shown_top_ = top;
  }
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

void TerminalPainter::Repaint(std::string* out) {
  *out += "\x1b[0m\x1b[H\x1b[2J";
  for (int row = 0; row < shown_rows_; ++row) {
    *out += "\x1b[" + std::to_string(row + 1) + ";1H";
    long attribute = -1;
    for (int column = 0; column < shown_columns_; ++column) {
      const Cell& cell =
          shown_[static_cast<std::size_t>(row) * shown_columns_ + column];
      if (Colouring(cell) != attribute) {
        *out += SgrForCell(cell);
        attribute = Colouring(cell);
      }
      AppendGlyphUtf8(cell.glyph, out);
    }
  }
  *out += "\x1b[0m";
}

void TerminalPainter::Status(std::string_view text, int width,
                             std::string* out) {
  *out += "\x1b[" + std::to_string(status_row_) + ";1H\x1b[0m";
  if (text.empty() && status_row_ <= shown_rows_) {
    // The screen's own last row again.
    long attribute = -1;
    for (int column = 0; column < shown_columns_; ++column) {
      const Cell& cell =
          shown_[static_cast<std::size_t>(status_row_ - 1) * shown_columns_ +
                 column];
      if (Colouring(cell) != attribute) {
        *out += SgrForCell(cell);
        attribute = Colouring(cell);
      }
      AppendGlyphUtf8(cell.glyph, out);
    }
    *out += "\x1b[0m";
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

TerminalSession::TerminalSession(const TerminalRequest& request, bool ice,
                                 std::string name)
    : request_(request),
      name_(std::move(name)),
      painter_(
          EnvironmentAllowsColours() ? request.colours : ColourDepth::kNone,
          ice) {}

TerminalSession::~TerminalSession() { Close(); }

bool TerminalSession::Open(std::string* why) {
  return OpenTerminal(request_.alternate_screen, &terminal_, why);
}

bool TerminalSession::interactive() const {
  return request_.pause != PauseMode::kIgnore && terminal_->has_keys();
}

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
}

void TerminalSession::Draw(const ScreenModel& screen) {
  int width = 80;
  int height = 25;
  terminal_->Size(&width, &height);
  std::string bytes;
  painter_.Paint(screen.grid(), screen.cursor_row(), width, height, &bytes);
  bool below = false;
  const int exit_row = painter_.ExitRow(height, &below);
  terminal_->SetExitRow(exit_row, below);
  terminal_->Write(bytes);
}

bool TerminalSession::Stop(const std::string& status, int timeout_ms) {
  using Clock = std::chrono::steady_clock;
  const Clock::time_point end =
      Clock::now() + std::chrono::milliseconds(timeout_ms);
  for (;;) {
    int width = 80;
    int height = 25;
    terminal_->Size(&width, &height);
    std::string bytes;
    painter_.Status(status, width, &bytes);
    terminal_->Write(bytes);
    int left = -1;
    if (timeout_ms >= 0) {
      left = static_cast<int>(
          std::chrono::duration_cast<std::chrono::milliseconds>(end -
                                                                Clock::now())
              .count());
      if (left < 0) left = 0;
    }
    const int key = terminal_->WaitKey(left);
    if (key == Terminal::kRedraw) {
      Repaint();
      continue;
    }
    if (IsQuitKey(key)) {
      quit_ = true;
      return false;
    }
    // A key, or the time ran out: the status line goes, the play goes on.
    bytes.clear();
    painter_.Status("", width, &bytes);
    terminal_->Write(bytes);
    return true;
  }
}

TerminalSession::Player::Player(TerminalSession& session,
                                const ScreenModel& screen)
    : session_(session),
      screen_(screen),
      start_(Clock::now()),
      last_paint_(start_) {
  session_.playing_ = &screen_;
  session_.painter_.Invalidate();
  session_.Draw(screen_);
}

TerminalSession::Player::~Player() { session_.playing_ = nullptr; }

void TerminalSession::Player::Paint() {
  session_.Draw(screen_);
  last_paint_ = Clock::now();
}

void TerminalSession::Player::OnEvent(const HostEvent& event,
                                      const ScreenModel& screen) {
  if (session_.quit_ || !session_.interactive()) return;
  const std::string line = " line " + std::to_string(event.line);
  std::string status;
  int timeout_ms = -1;
  switch (event.kind) {
    case HostEventKind::kPause:
      status = "-- [PAUSE]" + line + ": any key, q quits --";
      break;
    case HostEventKind::kWait:
      status = "-- [WAIT]" + line + ": " +
               std::to_string(session_.request_.wait_ms) +
               " ms, any key goes on, q quits --";
      timeout_ms = session_.request_.wait_ms;
      break;
    case HostEventKind::kMorePrompt:
      status = "-- more prompt," + line + ": any key, q quits --";
      break;
    default:
      return;
  }
  (void)screen;
  Paint();
  session_.Stop(status, timeout_ms);
  // The time of a stop is not owed by the bytes after it.
  if (session_.request_.baud > 0) {
    start_ =
        Clock::now() - std::chrono::microseconds(static_cast<long long>(
                           sent_ * 10'000'000 /
                           static_cast<std::uint64_t>(session_.request_.baud)));
  }
}

void TerminalSession::Player::Sent(std::size_t bytes) {
  const long baud = session_.request_.baud;
  if (baud <= 0 || session_.quit_) return;
  sent_ += bytes;
  // Ten bits a byte: eight, a start bit and a stop bit.
  const Clock::time_point due =
      start_ + std::chrono::microseconds(static_cast<long long>(
                   sent_ * 10'000'000 / static_cast<std::uint64_t>(baud)));
  Clock::time_point now = Clock::now();
  if (now - last_paint_ >= kPaintInterval || due - now >= kPaintInterval)
    Paint();
  while (!session_.quit_) {
    now = Clock::now();
    const long long left =
        std::chrono::duration_cast<std::chrono::milliseconds>(due - now)
            .count();
    if (left <= 0) return;
    const int key = session_.terminal_->WaitKey(static_cast<int>(left));
    if (key == Terminal::kRedraw) {
      session_.Repaint();
    } else if (IsQuitKey(key)) {
      session_.quit_ = true;
    }
  }
}

bool TerminalSession::Finish(const ScreenModel& screen,
                             const std::vector<std::string>& watched,
                             const std::string& problem) {
  // After q the screen stays as it was when the key came.
  if (quit_) return false;
  Draw(screen);
  if (request_.watch) return WaitForChange(watched, problem);
  if (request_.alternate_screen && interactive()) {
    Stop("-- end of " + name_ + ": any key quits --", -1);
  }
  return false;
}

bool TerminalSession::WaitForChange(const std::vector<std::string>& watched,
                                    const std::string& problem) {
  const std::vector<FileStamp> before = StampsOf(watched);
  const std::string status = problem.empty()
                                 ? "-- watching " + name_ + ": q quits --"
                                 : "-- " + problem + "; watching, q quits --";
  bool status_shown = false;
  for (;;) {
    int width = 80;
    int height = 25;
    terminal_->Size(&width, &height);
    std::string bytes;
    if (!status_shown) {
      // Where no screen was drawn yet, the status line is on the top row.
      if (!painter_.drawn()) terminal_->SetExitRow(painter_.status_row(), false);
      painter_.Status(status, width, &bytes);
      terminal_->Write(bytes);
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
    }
    if (StampsOf(watched) != before) {
      bytes.clear();
      painter_.Status("", width, &bytes);
      terminal_->Write(bytes);
      return true;
    }
  }
}

void TerminalSession::Close() {
  if (closed_ || terminal_ == nullptr) return;
  closed_ = true;
  // A status line left over the screen's last row gives the row back.
  if (painter_.status_covers_screen()) {
    int width = 80;
    int height = 25;
    terminal_->Size(&width, &height);
    std::string bytes;
    painter_.Status("", width, &bytes);
    terminal_->Write(bytes);
  }
  terminal_->Restore();
}

}  // namespace vorn
