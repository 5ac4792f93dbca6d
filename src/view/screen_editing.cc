// Erasing.
#include <algorithm>

#include "view/screen_model.h"
#include "view/screen_params.h"

namespace vorn {

void ScreenModel::EraseCells(int row, int first_column, int end_column) {
  Cell* const line = Line(row);
  std::fill(line + first_column, line + end_column, Cell{' ', Pen()});
  if (Pen() != blank_attribute_) Touch(row, row);
}

void ScreenModel::EraseRows(int first_row, int end_row) {
  for (int row = first_row; row < end_row; ++row) EraseCells(row, 0, grid_.columns);
}

void ScreenModel::ClearScreen() {
  // Rows outside the dirty range are already blank in the old attribute; a clear in
  // another one erases them all once.
  if (Pen() != blank_attribute_) {
    blank_attribute_ = Pen();
    dirty_first_ = 0;
    dirty_end_ = grid_.rows;
  }
  Cell* const first = Line(dirty_first_);
  std::fill(first, first + static_cast<std::size_t>(dirty_end_ - dirty_first_) * grid_.columns,
            Cell{' ', Pen()});
  dirty_first_ = dirty_end_ = 0;
  MoveTo(0, 0);
}

void ScreenModel::EraseInDisplay(int mode) {
  switch (mode) {
    case 0:
      EraseCells(row_, column_, grid_.columns);
      EraseRows(row_ + 1, grid_.rows);
      break;
    case 1:
      EraseRows(0, row_);
      EraseCells(row_, 0, column_ + 1);
      break;
    case 2:
      ClearScreen();
      break;
    default:
      break;
  }
}

void ScreenModel::EraseInLine(int mode) {
  switch (mode) {
    case 0:
      EraseCells(row_, column_, grid_.columns);
      break;
    case 1:
      EraseCells(row_, 0, column_ + 1);
      break;
    case 2:
      EraseCells(row_, 0, grid_.columns);
      break;
    default:
      break;
  }
}

bool ScreenModel::OnEditCsi(char final_byte, const CsiParams& params) {
  switch (final_byte) {
    case 'J':
      EraseInDisplay(params.At(0));
      return true;
    case 'K':
      EraseInLine(params.At(0));
      return true;
    default:
      return false;
  }
}

}  // namespace vorn
