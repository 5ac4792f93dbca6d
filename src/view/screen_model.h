// The screen of a caller's ANSI-BBS terminal, computed from the events of the parser of
// compiled lines. It follows the common BBS terminals rather than a VT100: the cursor
// wraps as soon as the last column is written, LF moves down without going back to the
// first column, ESC[2J also homes the cursor, erased and scrolled-in cells take the
// current colours, and moves stop at the edges.
#ifndef VORN_VIEW_SCREEN_MODEL_H_
#define VORN_VIEW_SCREEN_MODEL_H_

#include <cstdint>
#include <string_view>

#include "parse/line_events.h"
#include "view/screen_attributes.h"
#include "view/screen_cells.h"

namespace vorn {

// Where terminals differ, the caller's terminal is chosen by these.
enum class WrapMode : std::uint8_t {
  kImmediate,  // writing the last column moves the cursor to the next line at once
  kDeferred,   // the cursor stays on the last column until the next character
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

class ScreenModel {
 public:
  explicit ScreenModel(const ScreenOptions& options);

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

  const ScreenGrid& grid() const;
  int cursor_row() const { return row_; }
  int cursor_column() const { return column_; }
  bool cursor_visible() const { return cursor_visible_; }
  bool auto_wrap() const { return auto_wrap_; }
  std::uint8_t attribute() const { return rendition_.attribute(); }
  // Rows outside [changed_first(), changed_end()) are blank in blank_attribute().
  int changed_first() const { return dirty_first_; }
  int changed_end() const { return dirty_end_; }
  std::uint8_t blank_attribute() const { return blank_attribute_; }
  // Rows of a growing canvas that scrolled away at its limit.
  long long dropped_rows() const { return dropped_rows_; }

 private:
  // The families of sequences, each in its own file: screen_model.cc (drawing, line
  // ends, scrolling, the dispatch), screen_moves.cc, screen_editing.cc,
  // screen_modes.cc, and screen_attributes.cc for the rendition.
  void OnCsi(const ForeignEvent& event, const CsiParams& params);

  void Draw(std::uint8_t glyph);
  void CarriageReturn();
  void LineFeed();
  void ScrollUp();
  // Notes that rows first..last may differ from blank in `blank_attribute_`.
  void Touch(int first, int last);
  // Makes the canvas hold `row`, new rows blank in `attribute`; false for a row past
  // the bottom of a fixed screen or of a full canvas.
  bool Reach(int row, std::uint8_t attribute);
  Cell* Line(int row) { return &grid_.cells[(top_ + row) * grid_.columns]; }
  int LastRow() const;
  // The attribute that drawn, erased and scrolled-in cells take.
  std::uint8_t Pen() const { return rendition_.attribute(); }

  // Moves (screen_moves.cc).
  bool OnMoveCsi(char final_byte, const CsiParams& params);
  void MoveTo(int row, int column);
  void MoveBy(int rows, int columns);
  void SaveCursor();
  void RestoreCursor();

  // Erasing (screen_editing.cc).
  bool OnEditCsi(char final_byte, const CsiParams& params);
  void EraseCells(int row, int first_column, int end_column);
  void EraseRows(int first_row, int end_row);
  void EraseInDisplay(int mode);
  void EraseInLine(int mode);

  // Modes (screen_modes.cc).
  void SetPrivateModes(const CsiParams& params, bool set);

  ScreenOptions options_;
  // Scrolling leaves the top rows in place and counts them in `top_`; they are dropped
  // in one move once there are as many of them as rows, or when the grid is read, so a
  // scroll costs one row, not the whole canvas.
  mutable ScreenGrid grid_;
  mutable std::size_t top_ = 0;
  int row_ = 0;
  int column_ = 0;
  bool wrap_pending_ = false;
  bool auto_wrap_ = true;
  bool cursor_visible_ = true;
  int saved_row_ = 0;
  int saved_column_ = 0;
  Rendition rendition_;
  long long dropped_rows_ = 0;
  // Rows outside [dirty_first_, dirty_end_) are blank in `blank_attribute_`, so a clear
  // in that attribute costs what was drawn since the last one, not the whole canvas.
  std::uint8_t blank_attribute_ = kDefaultAttribute;
  int dirty_first_ = 0;
  int dirty_end_ = 0;
};

}  // namespace vorn

#endif  // VORN_VIEW_SCREEN_MODEL_H_
