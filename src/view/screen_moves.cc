// Cursor moves and positions.
#include <algorithm>

#include "view/screen_model.h"
#include "view/screen_params.h"

namespace vorn {

void ScreenModel::MoveTo(int row, int column) {
  wrap_pending_ = false;
  row = std::max(row, 0);
  if (options_.rows == 0) {
    row = std::min(row, kMaxCanvasRows - 1);
    // Rows reached by a move were there all along, blank.
    Reach(row, kDefaultAttribute);
  }
  row_ = std::min(row, LastRow());
  column_ = std::clamp(column, 0, grid_.columns - 1);
}

void ScreenModel::MoveBy(int rows, int columns) { MoveTo(row_ + rows, column_ + columns); }

void ScreenModel::SaveCursor() {
  saved_row_ = row_;
  saved_column_ = column_;
}

void ScreenModel::RestoreCursor() { MoveTo(saved_row_, saved_column_); }

bool ScreenModel::OnMoveCsi(char final_byte, const CsiParams& params) {
  switch (final_byte) {
    case 'H':
    case 'f':
      MoveTo(params.Count(0) - 1, params.Count(1) - 1);
      return true;
    case 'A':
      MoveBy(-params.Count(0), 0);
      return true;
    case 'B':
      MoveBy(params.Count(0), 0);
      return true;
    case 'C':
      MoveBy(0, params.Count(0));
      return true;
    case 'D':
      MoveBy(0, -params.Count(0));
      return true;
    case 's':
      if (params.omitted) SaveCursor();
      return true;
    case 'u':
      if (params.omitted) RestoreCursor();
      return true;
    default:
      return false;
  }
}

}  // namespace vorn
