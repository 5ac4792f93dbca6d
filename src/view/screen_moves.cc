// Cursor moves and positions: CUU CUD CUF CUB, their HPR VPR HPB VPB twins, CNL CPL,
// CHA HPA VPA, CUP HVP, RI, and the saved position (SCOSC SCORC, DECSC DECRC).
#include <algorithm>

#include "view/screen_model.h"
#include "view/screen_params.h"

namespace vorn {
namespace {

// `value` held in low..high; low wins when a canvas has not reached the margin yet.
int Hold(int value, int low, int high) { return std::max(low, std::min(value, high)); }

}  // namespace

void ScreenModel::MoveTo(int row, int column) {
  wrap_pending_ = false;
  row = std::max(row, 0);
  if (options_.rows == 0) {
    row = std::min(row, kMaxCanvasRows - 1);
    // Rows reached by a move were there all along, blank.
    Reach(row, Cell{});
  }
  row_ = std::min(row, LastRow());
  column_ = std::clamp(column, 0, grid_.columns - 1);
}

void ScreenModel::MoveBy(int rows, int columns) {
  int row = row_ + rows;
  int column = column_ + columns;
  // Moves stop at the screen's edges; in origin mode the cursor stays inside the margins.
  if (origin_mode_) {
    row = Hold(row, Top(), Bottom());
    column = Hold(column, Left(), Right());
  } else if (rows < 0 && row_ >= Top()) {
    // Up from the region or below it, the top margin stops the cursor (VT102).
    row = std::max(row, Top());
  } else if (rows > 0 && row_ <= Bottom() && bottom_margin_ >= 0) {
    // Down from the region or above it, so does a bottom margin; without one a canvas
    // grows.
    row = std::min(row, Bottom());
  }
  MoveTo(row, column);
}

void ScreenModel::MoveToPosition(int row, int column) {
  if (origin_mode_) {
    MoveTo(Hold(Top() + row - 1, Top(), Bottom()),
           Hold(Left() + column - 1, Left(), Right()));
  } else {
    MoveTo(row - 1, column - 1);
  }
}

void ScreenModel::MoveToColumn(int column) {
  MoveTo(row_, origin_mode_ ? Hold(Left() + column - 1, Left(), Right()) : column - 1);
}

void ScreenModel::ReverseLineFeed() {
  wrap_pending_ = false;
  // At the top margin the region scrolls down; above it the cursor stops at the top.
  if (row_ == Top()) {
    ScrollRegion(Top(), Bottom(), -1);
  } else if (row_ > 0) {
    --row_;
  }
}

void ScreenModel::SaveCursor() {
  saved_ = true;
  saved_row_ = row_;
  saved_column_ = column_;
}

void ScreenModel::RestoreCursor() {
  // With nothing saved the cursor stays where it is.
  if (saved_) MoveTo(saved_row_, saved_column_);
}

bool ScreenModel::OnMoveCsi(char final_byte, const CsiParams& params) {
  const int count = params.Count(0);
  switch (final_byte) {
    case 'A':  // CUU
    case 'k':  // VPB
      MoveBy(-count, 0);
      return true;
    case 'B':  // CUD
    case 'e':  // VPR
      MoveBy(count, 0);
      return true;
    case 'C':  // CUF
    case 'a':  // HPR
      MoveBy(0, count);
      return true;
    case 'D':  // CUB
    case 'j':  // HPB
      MoveBy(0, -count);
      return true;
    case 'E':  // CNL: CUD and CR
    case 'F':  // CPL: CUU and CR
      MoveBy(final_byte == 'E' ? count : -count, 0);
      MoveTo(row_, origin_mode_ ? Left() : 0);
      return true;
    case 'G':  // CHA
    case '`':  // HPA
      MoveToColumn(count);
      return true;
    case 'd':  // VPA
      MoveTo(origin_mode_ ? Hold(Top() + count - 1, Top(), Bottom()) : count - 1,
             column_);
      return true;
    case 'H':  // CUP
    case 'f':  // HVP
      MoveToPosition(params.Count(0), params.Count(1));
      return true;
    case 'u':  // SCORC
      if (params.omitted) RestoreCursor();
      return true;
    default:
      return false;
  }
}

}  // namespace vorn
