// The live view of `vorn view` on a terminal: the caller's screen drawn in
// place as the host plays the file, stopping where the host stops (pauses,
// waits, more prompts), optionally at a modem's speed, and drawn again when the
// file changes on disk.
#ifndef VORN_VIEW_TERMINAL_VIEW_H_
#define VORN_VIEW_TERMINAL_VIEW_H_

#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "view/host_layer.h"
#include "view/screen_cells.h"
#include "view/screen_model.h"

namespace vorn {

struct FileStamp;  // what a watched file is on the disk

enum class ColourDepth : std::uint8_t {
  kNone,  // NO_COLOR: glyphs only
  k16,    // SGR 30-37, 90-97 and their backgrounds: the terminal's own shades
  k256,   // the nearest entries of the 256-colour palette
  kTrueColour  // the PC shades exactly
};
enum class PauseMode : std::uint8_t { kDefault, kInteractive, kIgnore };

struct TerminalRequest {
  PauseMode pause = PauseMode::kDefault;
  ColourDepth colours = ColourDepth::k16;
  bool alternate_screen = false;  // --alt
  int wait_ms = 1000;             // how long a [WAIT] holds
  long baud = 0;                  // 0: as fast as the terminal takes it
  bool watch = false;
  bool colours_given = false;  // --colors; else the terminal's own claim decides
  bool options_given =
      false;  // any of the above, to refuse them with another output
};

// The colour depth without --colors: truecolor where the terminal says it has it
// (COLORTERM=truecolor or 24bit, as terminals set it), else the 16 colours.
ColourDepth DefaultColourDepth();

// The options of the terminal view. --pause is shared with the page:
// interactive and ignore are the terminal's values, the others the page's.
bool IsTerminalOption(const std::string& word, bool* takes_value);
bool IsTerminalPause(const std::string& value);
bool ReadTerminalOption(const std::string& word, const std::string& value,
                        TerminalRequest* request, std::string* usage);

// TERM=dumb: a terminal that takes no cursor moves, which gets the text
// instead.
bool TerminalIsDumb();

// The SGR sequence that sets a cell's attribute (all of it, from a reset).
std::string SgrForAttribute(std::uint8_t attribute, ColourDepth depth,
                            bool ice);
// The SGR sequence for colours shown as RGB (a cell with 24-bit colours, or a
// screen whose palette the file changed): exact at kTrueColour, the nearest entry
// at k256, the nearest PC colours at k16; `blink` adds blinking.
std::string SgrForColours(const CellColours& colours, bool blink, ColourDepth depth);
// The entry of the 256-colour palette nearest to a PC colour (16 to 255; the
// first 16 are the terminal's own), or to an RGB colour.
int Xterm256OfPcColour(int pc_colour);
int Xterm256OfRgb(const PaletteColour& rgb);

// Turns grids into the bytes that draw them on the terminal's top rows: the
// first time all of it, then only the cells that changed.
class TerminalPainter {
 public:
  TerminalPainter(ColourDepth depth, bool ice) : depth_(depth), ice_(ice) {}
  // `width` and `height` are the terminal's; the grid is cut to them. A grid
  // taller than the terminal shows the rows about the cursor (or where Scroll
  // put them) and keeps the terminal's last row for the status line; a grid as
  // tall keeps all its rows, and the status line covers the last one while it
  // shows, unless the cursor is there: the cursor's row is never covered.
  void Paint(const ScreenGrid& grid, int cursor_row, int width, int height,
             std::string* out);
  // Moves the rows shown of a grid taller than the terminal by `rows` (negative:
  // up); kTop and kBottom go to its ends. The next Paint draws them; a play that
  // goes on gives the rows about the cursor again (FollowCursor).
  static constexpr int kTop = -1000000;
  static constexpr int kBottom = 1000000;
  void Scroll(int rows);
  void FollowCursor() { scroll_top_ = -1; }
  // While a status line is to show, a screen as tall as the terminal whose cursor
  // is on its last row shows one row less, so that the status line is below it.
  void ReserveStatusRow(bool reserve) { status_coming_ = reserve; }
  // Whether the grid has rows that the terminal does not show; its first shown
  // row (from 0), how many show, and how many it has.
  bool scrollable() const { return grid_rows_ > shown_rows_; }
  int shown_top() const { return shown_top_; }
  int shown_rows() const { return shown_rows_; }
  int grid_rows() const { return grid_rows_; }
  // The status line below the screen; empty clears it.
  void Status(std::string_view text, int width, std::string* out);
  // The bytes that tidy the terminal on the way out, written also after Ctrl-C and
  // Ctrl-Z: the status line taken away (the row it covers drawn again) and the
  // cursor put where the shell's prompt goes (see ExitRow).
  std::string LeaveBytes(int height) const;
  // The next paint draws everything (a new file).
  void Invalidate() {
    shown_.clear();
    true_colours_.clear();
  }
  // Draws again all that was shown (after Ctrl-Z and fg, the terminal holds
  // other text).
  void Repaint(std::string* out);
  // Where the status line goes, counted from 1: below the screen, or over its
  // last row when the terminal has no row more.
  int status_row() const { return status_row_; }
  bool status_covers_screen() const { return status_row_ <= shown_rows_; }
  bool drawn() const { return !shown_.empty(); }
  // Where the shell's prompt goes after the view: the row after the last one that
  // shows anything, or, with `below`, a line end after the terminal's last row.
  int ExitRow(int height, bool* below) const;

 private:
  // The SGR sequence of a cell as shown: its attribute, or its RGB colours.
  std::string SgrForCell(const Cell& cell) const;
  // The bytes that draw one shown row again, from its first column.
  void AppendRow(int row, std::string* out) const;

  ColourDepth depth_;
  bool ice_;
  // What the cells in `shown_` refer to: the palette and 24-bit colours of the grid.
  Palette16 palette_ = DefaultPalette();
  std::vector<CellColours> true_colours_;
  std::vector<Cell> shown_;
  int shown_columns_ = 0;
  int shown_rows_ = 0;
  int shown_top_ = 0;
  int grid_rows_ = 0;
  int scroll_top_ = -1;  // the first row to show; -1: the rows about the cursor
  int status_row_ = 1;
  bool status_shown_ = false;
  bool status_coming_ = false;
};

// The terminal the view runs on: its bytes out, its keys in. The platform files
// make it.
class Terminal {
 public:
  static constexpr int kNoKey = -1;  // the time ran out
  static constexpr int kRedraw =
      -2;  // the job came back from Ctrl-Z: draw it all again
  static constexpr int kQuit =
      -3;  // q, Ctrl-C read as a key, or the keyboard is gone
  // The keys that scroll a grid taller than the terminal.
  static constexpr int kUp = -10;
  static constexpr int kDown = -11;
  static constexpr int kPageUp = -12;
  static constexpr int kPageDown = -13;
  static constexpr int kHome = -14;
  static constexpr int kEnd = -15;

  virtual ~Terminal() = default;
  virtual void Write(std::string_view bytes) = 0;
  // Whether keys can be read (a terminal to read them from is there).
  virtual bool has_keys() const = 0;
  // Waits up to `timeout_ms` (-1: without end) for a key.
  virtual int WaitKey(int timeout_ms) = 0;
  virtual void Size(int* width, int* height) = 0;
  // The bytes written on the way out (TerminalPainter::LeaveBytes), also after
  // Ctrl-C and before a stop by Ctrl-Z, so that the status line goes and the
  // prompt comes below the screen; not used in the alternate screen, which is
  // left whole. Empty leaves the cursor where it is.
  virtual void SetExitBytes(std::string_view bytes) = 0;
  // Puts the terminal back as it was found; safe to call twice.
  virtual void Restore() = 0;
};

// The terminal on standard output, keys from /dev/tty (the console on Windows).
// False with *why set when it cannot show the view.
bool OpenTerminal(bool alternate_screen, std::unique_ptr<Terminal>* terminal,
                  std::string* why);

// Counts what the host sends, so that the view can play it at a modem's speed.
class BytePacer {
 public:
  virtual ~BytePacer() = default;
  virtual void Sent(std::size_t bytes) = 0;
};

// Hands the parser's events to the host layer and tells the pacer of the bytes;
// text goes in small pieces, so that a long line appears as a modem draws it.
class PacedHost {
 public:
  PacedHost(HostLayer& host, BytePacer& pacer) : host_(host), pacer_(pacer) {}
  void OnText(std::string_view run) {
    while (!run.empty()) {
      const std::size_t piece = run.size() < 8 ? run.size() : 8;
      host_.OnText(run.substr(0, piece));
      pacer_.Sent(piece);
      run.remove_prefix(piece);
    }
  }
  void OnControl(const ControlEvent& event) {
    host_.OnControl(event);
    pacer_.Sent(event.bytes.size());
  }
  void OnHostCode(const HostCodeEvent& event) {
    host_.OnHostCode(event);
    pacer_.Sent(event.bytes.size());
  }
  void OnScreen(const ScreenEvent& event) {
    host_.OnScreen(event);
    pacer_.Sent(event.bytes.size());
  }
  void OnForeign(const ForeignEvent& event) {
    host_.OnForeign(event);
    pacer_.Sent(event.bytes.size());
  }

 private:
  HostLayer& host_;
  BytePacer& pacer_;
};

// One terminal view, over all the runs of --watch.
class TerminalSession {
 public:
  TerminalSession(const TerminalRequest& request, bool ice, std::string name);
  ~TerminalSession();
  bool Open(std::string* why);
  // For tests: a terminal of their own instead of the real one.
  void UseTerminalForTest(std::unique_ptr<Terminal> terminal) {
    terminal_ = std::move(terminal);
  }

  // A run of the file: the host's stops and the pace go through here.
  class Player : public HostLayer::Listener, public BytePacer {
   public:
    // `watched`: with --watch, the files whose change ends the run at once, also
    // at a stop (the file and a source's includes, as they are now).
    Player(TerminalSession& session, const ScreenModel& screen,
           const std::vector<std::string>& watched = {});
    ~Player() override;
    void OnEvent(const HostEvent& event, const ScreenModel& screen) override;
    void Sent(std::size_t bytes) override;

   private:
    using Clock = std::chrono::steady_clock;
    void Paint();
    TerminalSession& session_;
    const ScreenModel& screen_;
    std::uint64_t sent_ = 0;
    Clock::time_point start_;
    Clock::time_point last_paint_;
  };

  // The file's screen when the run is over. Returns at once without --alt and
  // --watch; else waits for q (--alt) or for a change to one of the files
  // (--watch), which it reports with true.
  bool Finish(const ScreenModel& screen,
              const std::vector<std::string>& watched,
              const std::string& problem);
  // With --watch: waits for q, or a change to one of the files (true). A run
  // that failed shows its problem on the status line meanwhile.
  bool WaitForChange(const std::vector<std::string>& watched,
                     const std::string& problem);
  bool quit() const { return quit_; }
  // With --watch: one of the files changed while the run played (it was cut
  // short); the next run is due.
  bool changed() const { return changed_; }
  void BeginRun() { changed_ = false; }
  // Puts the terminal back; the screen stays above the prompt unless it was in
  // the alternate screen.
  void Close();

 private:
  friend class Player;
  // Shows the status line and waits for a key; false when q ends the view (or,
  // with --watch, a file changes). The scroll keys scroll a tall screen and
  // wait on.
  // `status` gives the status line's text, again after each scroll.
  bool Stop(const std::function<std::string()>& status, int timeout_ms);
  void Draw(const ScreenModel& screen);
  void Repaint();
  // Tells the terminal what to write on the way out, as things are now.
  void UpdateLeaveBytes();
  // Scrolls for a scroll key; false for any other key.
  bool ScrollFor(int key);
  // Whether the screen being played has rows that the terminal does not show,
  // and which rows it shows ("rows 37-60 of 60").
  bool scrollable() const;
  std::string RowsShown() const;
  bool WatchedChanged();
  bool interactive() const;

  TerminalRequest request_;
  std::string name_;
  TerminalPainter painter_;
  std::unique_ptr<Terminal> terminal_;
  bool quit_ = false;
  // The screen of the run being played, to draw again after a resize.
  const ScreenModel* playing_ = nullptr;
  bool closed_ = false;
  bool changed_ = false;
  // With --watch, the files of the run being played and how they were when it began.
  std::vector<std::string> run_watched_;
  std::vector<FileStamp> run_stamps_;
};

}  // namespace vorn

#endif  // VORN_VIEW_TERMINAL_VIEW_H_
