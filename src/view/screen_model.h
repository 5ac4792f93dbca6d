// The screen of a caller's ANSI-BBS terminal, computed from the events of the parser of
// compiled lines. The terminal is CTerm's (SyncTERM's): ECMA-48 with the BBS departures,
// the cursor wraps as soon as the last column is written, LF moves down without going
// back to the first column, ESC[2J also homes the cursor, erased and scrolled-in cells
// take the current colours, moves stop at the edges, "ANSI music" is consumed unseen.
#ifndef VORN_VIEW_SCREEN_MODEL_H_
#define VORN_VIEW_SCREEN_MODEL_H_

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "parse/line_events.h"
#include "view/screen_attributes.h"
#include "view/screen_cells.h"

namespace vorn {

// Where terminals differ, the caller's terminal is chosen by these.
enum class WrapMode : std::uint8_t {
  kImmediate,  // writing the last column moves the cursor to the next line at once
  kDeferred,   // the cursor stays on the last column until the next character (held
               // across a reset, as CTerm's forced last column flag)
};
enum class LineFeedMode : std::uint8_t {
  kDown,     // a bare LF moves one line down and keeps the column
  kNewLine,  // a bare LF also goes back to the first column
};

struct ScreenOptions {
  int columns = 80;
  int rows = 25;  // 0: a canvas that grows with what is drawn
  bool ice = false;  // bit 7 of an attribute is a bright background, not blink
  WrapMode wrap = WrapMode::kImmediate;
  LineFeedMode line_feed = LineFeedMode::kDown;
};

constexpr int kMaxColumns = 255;
constexpr int kMaxRows = 255;
// A growing canvas keeps at most this many rows; past it the top rows scroll away.
constexpr int kMaxCanvasRows = 20000;

struct CsiParams;

// The sequences a picture cannot show, consumed whole and counted by family.
enum class UnseenFamily : std::uint8_t {
  kSound,        // "ANSI music" strings
  kReports,      // device attributes, status and state reports, requests
  kMouseAndKeys, // mouse tracking, bracketed paste, the backspace key
  kFonts,        // font selection, the alternate character sets, loadable fonts
  kPixels,       // sixel and SyncTERM's pixel commands, sixel scrolling
  kStrings,      // other DCS, OSC, APC, PM and SOS strings
  kSettings,     // cursor style, speed emulation, macros, doorway mode
};
constexpr int kUnseenFamilies = 7;
const char* UnseenFamilyName(UnseenFamily family);

// One music string: the line it starts on and its text (cut at kMaxMusicText bytes).
struct MusicString {
  static constexpr std::size_t kMaxMusicText = 60;
  std::uint64_t line;
  std::string text;
  bool ended;  // by its 0x0E, not cut short by a byte music does not allow
};

class ScreenModel {
 public:
  // What is kept of the music strings for --info is capped; the count goes on.
  static constexpr std::size_t kMaxMusicKept = 1000;

  explicit ScreenModel(const ScreenOptions& options);
  // The rendition refers to the grid.
  ScreenModel(const ScreenModel&) = delete;
  ScreenModel& operator=(const ScreenModel&) = delete;

  // Events of the parser. Host codes are the host layer's, which calls the operations
  // below for the ones that change the screen.
  void OnText(std::string_view run);
  void OnScreen(const ScreenEvent& event);
  void OnForeign(const ForeignEvent& event);

  // Draws each byte as its glyph, control bytes included (caller data).
  void DrawGlyphs(std::string_view glyphs);
  // The CR LF that ends every line the host sends.
  void LineEnd();
  // Form feed: clears the screen and homes the cursor.
  void ClearScreen();
  // BEL, which the host sends on: it ends a string that ran over a line end, and music.
  void Bell();
  // The line of the file the next events come from, for what --info lists.
  void set_line(std::uint64_t line) { line_ = line; }

  const ScreenGrid& grid() const;
  int cursor_row() const { return row_; }
  int cursor_column() const { return column_; }
  bool cursor_visible() const { return cursor_visible_; }
  bool auto_wrap() const { return auto_wrap_; }
  std::uint8_t attribute() const { return rendition_.attribute(); }
  // Rows outside [changed_first(), changed_end()) are all blank_cell().
  int changed_first() const { return dirty_first_; }
  int changed_end() const { return dirty_end_; }
  const Cell& blank_cell() const { return blank_cell_; }
  // Rows of a growing canvas that scrolled away at its limit.
  long long dropped_rows() const { return dropped_rows_; }
  long long unseen(UnseenFamily family) const {
    return unseen_[static_cast<int>(family)];
  }
  const std::vector<MusicString>& music() const { return music_; }

 private:
  // The families of sequences, each in its own file: screen_model.cc (the cells, line
  // ends, scrolling, the dispatch), screen_moves.cc, screen_editing.cc,
  // screen_modes.cc, screen_tabs.cc, screen_strings.cc, and screen_attributes.cc for
  // the rendition and the palette.
  void OnCsi(const ForeignEvent& event, const CsiParams& params);
  void OnEscape(const ForeignEvent& event);

  void Draw(std::uint8_t glyph);
  void CarriageReturn();
  void LineFeed();
  // The whole screen one row up: the top row goes, a blank one comes in at the bottom.
  void ScrollUp();
  // Rows first..last (inclusive), columns of the horizontal margins, `count` rows up
  // (negative: down); the rows that come in are blank.
  void ScrollRegion(int first, int last, int count);
  // Notes that rows first..last may differ from `blank_cell_`.
  void Touch(int first, int last);
  // Makes the canvas hold `row`, new rows of `blank`; false for a row past the bottom
  // of a fixed screen or of a full canvas.
  bool Reach(int row, const Cell& blank);
  Cell* Line(int row) {
    grid_stale_ = true;
    return &store_[static_cast<std::size_t>(order_[top_ + row]) * grid_.columns];
  }
  const Cell* LineAt(int row) const {
    return &store_[static_cast<std::size_t>(order_[top_ + row]) * grid_.columns];
  }
  int LastRow() const { return grid_.rows - 1; }
  // The cell that a glyph drawn now becomes, and an erased or scrolled-in one (a space),
  // in the current colours.
  Cell Inked(std::uint8_t glyph) const { return rendition_.CellOf(glyph); }
  Cell Blank() const { return rendition_.Blank(); }
  // The margins in force: rows Top()..Bottom(), columns Left()..Right().
  int Top() const { return top_margin_; }
  int Bottom() const { return bottom_margin_ >= 0 ? bottom_margin_ : LastRow(); }
  int Left() const { return left_margin_; }
  int Right() const { return right_margin_ >= 0 ? right_margin_ : grid_.columns - 1; }
  bool InsideRows() const { return row_ >= Top() && row_ <= Bottom(); }
  bool InsideColumns() const { return column_ >= Left() && column_ <= Right(); }
  // The last column a line of text reaches from the cursor: the right margin inside
  // the margins, else the screen's edge.
  int LineRight() const { return InsideColumns() ? Right() : grid_.columns - 1; }
  void Reset();
  void Count(UnseenFamily family) { ++unseen_[static_cast<int>(family)]; }

  // Moves (screen_moves.cc).
  bool OnMoveCsi(char final_byte, const CsiParams& params);
  void MoveTo(int row, int column);
  void MoveBy(int rows, int columns);
  // A position of CUP, HVP and VPA, counted from 1 and from the margins in origin mode.
  void MoveToPosition(int row, int column);
  void MoveToColumn(int column);
  void ReverseLineFeed();
  void SaveCursor();
  void RestoreCursor();

  // Erasing and editing (screen_editing.cc).
  bool OnEditCsi(char final_byte, const CsiParams& params);
  bool OnShiftCsi(char final_byte, const CsiParams& params);
  void EraseCells(int row, int first_column, int end_column);
  void EraseRows(int first_row, int end_row);
  void EraseInDisplay(int mode);
  void EraseInLine(int mode);
  void InsertCharacters(int count);
  void DeleteCharacters(int count);
  void InsertLines(int count);
  void DeleteLines(int count);
  void ShiftColumns(int count);  // the whole screen left (negative: right)
  void Repeat(int count);

  // Margins and modes (screen_modes.cc).
  void SetPrivateModes(const CsiParams& params, bool set);
  void SetCtermModes(const CsiParams& params, bool set);
  void SaveModes(const CsiParams& params);
  void RestoreModes(const CsiParams& params);
  void SetTopBottomMargins(const CsiParams& params);
  void SetLeftRightMargins(const CsiParams& params);
  void HomeInOrigin();

  // Tab stops (screen_tabs.cc).
  bool OnTabCsi(char final_byte, const CsiParams& params);
  void ResetTabStops();
  void Tab();
  void BackTab();

  // Strings and music (screen_strings.cc): true when a string eats what comes, the
  // event or else `bytes`.
  bool Consumes(const ForeignEvent* event, std::string_view bytes = {});
  void OnString(const ForeignEvent& event);
  void StartMusic();
  // Eats the bytes of `run` that a string or music string holds; returns how many.
  std::size_t ConsumeText(std::string_view run);
  void EndMusic(bool ended);
  // What a complete OSC string does (screen_attributes.cc: the palette).
  void OnOsc(std::string_view body);

  ScreenOptions options_;
  // The cells live in slots of `store_`, a row each; `order_[top_ + row]` is the slot of
  // row `row`. Scrolling and inserting lines move slot numbers, not cells, and the
  // scrolled-away numbers at the front are dropped in one move once there are as many
  // of them as rows. grid() copies the rows out when they changed.
  std::vector<Cell> store_;
  std::vector<std::uint32_t> order_;
  std::size_t top_ = 0;
  mutable ScreenGrid grid_;
  mutable bool grid_stale_ = true;
  int row_ = 0;
  int column_ = 0;
  bool wrap_pending_ = false;
  bool auto_wrap_ = true;
  bool cursor_visible_ = true;
  bool deferred_wrap_ = false;  // CTerm's last column flag mode
  bool wrap_forced_ = false;    // CSI = 5 h: the flag mode stays, across a reset too
  bool origin_mode_ = false;
  bool left_right_mode_ = false;  // ?69: CSI s sets the left and right margins
  int top_margin_ = 0;
  int bottom_margin_ = -1;  // -1: the last row, wherever a canvas ends
  int left_margin_ = 0;
  int right_margin_ = -1;   // -1: the last column
  bool saved_ = false;
  int saved_row_ = 0;
  int saved_column_ = 0;
  // The modes CSI ? s saved: wrap, cursor, origin, left and right margin mode.
  bool saved_modes_[4] = {true, true, false, false};
  int last_glyph_ = -1;  // the glyph REP repeats
  bool music_kept_ = false;  // the music string being eaten is music_.back()
  std::vector<bool> tab_stops_;
  Rendition rendition_;
  long long dropped_rows_ = 0;
  // Rows outside [dirty_first_, dirty_end_) are all `blank_cell_`, so a clear in those
  // colours costs what was drawn since the last one, not the whole canvas.
  Cell blank_cell_;
  int dirty_first_ = 0;
  int dirty_end_ = 0;

  // Strings and music.
  enum class Eating : std::uint8_t { kNothing, kString, kMusic };
  Eating eating_ = Eating::kNothing;
  char string_kind_ = 0;   // the introducer of the string being eaten
  std::string string_body_;  // an OSC's body so far, capped
  int music_introducers_ = 1;  // 0: CSI |; 1: and CSI N; 2: and CSI M
  std::uint64_t line_ = 0;
  long long unseen_[kUnseenFamilies] = {};
  std::vector<MusicString> music_;
};

}  // namespace vorn

#endif  // VORN_VIEW_SCREEN_MODEL_H_
