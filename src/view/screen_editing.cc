// Erasing and editing: ED EL ECH, ICH DCH, IL DL, SU SD, SL SR, REP.
#include <algorithm>

#include "view/screen_model.h"
#include "view/screen_params.h"

namespace vorn {

// The end column is exclusive and the margins play no part. Columns are not checked here, so
// callers must pass them within 0 and grid_.columns.
void ScreenModel::EraseCells(int row, int first_column, int end_column) {
  Cell* const line = Line(row);
  std::fill(line + first_column, line + end_column, Blank());
  // A blank equal to blank_cell_ is what ClearScreen expects in a row outside the dirty range, so
  // only a different one has to mark the row.
  if (Blank() != blank_cell_) Touch(row, row);
}

void ScreenModel::EraseRows(int first_row, int end_row) {
  for (int row = first_row; row < end_row; ++row) EraseCells(row, 0, grid_.columns);
}

// Fills just the dirty range, since the rows outside it already hold blank_cell_. With rows 3 to 5
// drawn since the last clear, three rows are filled, not the whole screen.
void ScreenModel::ClearScreen() {
  // Rows outside the dirty range are already blank in the old attribute; a clear in
  // another one erases them all once.
  if (Blank() != blank_cell_) {
    blank_cell_ = Blank();
    dirty_first_ = 0;
    dirty_end_ = grid_.rows;
  }
  for (int row = dirty_first_; row < dirty_end_; ++row) {
    Cell* const line = Line(row);
    std::fill(line, line + grid_.columns, Blank());
  }
  // Equal ends mean an empty range, which the next Touch replaces instead of widening.
  dirty_first_ = dirty_end_ = 0;
  MoveTo(0, 0);
}

// The cursor's own cell is erased in modes 0 and 1 alike, hence column_ + 1 in the latter. Mode 2
// also sends the cursor home; an unknown mode changes nothing.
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

// Cells pushed past LineRight are lost. On a line of 10 with the cursor in column 3, a count of 2
// moves columns 3-7 to 5-9 and blanks 3 and 4; a count of 65535 is cut to 7, which moves nothing
// and blanks 3-9.
void ScreenModel::InsertCharacters(int count) {
  wrap_pending_ = false;
  const int right = LineRight();
  const int shift = std::min(count, right - column_ + 1);
  Cell* const line = Line(row_);
  // The target overlaps the source on its right, so the copy must run from the end.
  std::copy_backward(line + column_, line + right + 1 - shift, line + right + 1);
  std::fill(line + column_, line + column_ + shift, Blank());
  Touch(row_, row_);
}

// Outside the margins only the pending wrap is dropped. Otherwise the rest of the line closes up:
// in column 3 of 10, a count of 2 moves columns 5-9 to 3-7 and blanks 8 and 9.
void ScreenModel::DeleteCharacters(int count) {
  wrap_pending_ = false;
  if (!InsideRows() || !InsideColumns()) return;
  const int right = Right();
  const int shift = std::min(count, right - column_ + 1);
  Cell* const line = Line(row_);
  std::copy(line + column_ + shift, line + right + 1, line + column_);
  std::fill(line + right + 1 - shift, line + right + 1, Blank());
  Touch(row_, row_);
}

// Scrolls only from the cursor's row to Bottom, so the rows above it stay and those pushed past
// Bottom are lost.
void ScreenModel::InsertLines(int count) {
  wrap_pending_ = false;
  if (!InsideRows() || !InsideColumns()) return;
  ScrollRegion(row_, Bottom(), -count);
  column_ = Left();
}

void ScreenModel::DeleteLines(int count) {
  wrap_pending_ = false;
  if (!InsideRows() || !InsideColumns()) return;
  ScrollRegion(row_, Bottom(), count);
  column_ = Left();
}

// A positive count shifts left, a negative one right, over the full width whatever the margins. A
// count of the width or more blanks the rows.
void ScreenModel::ShiftColumns(int count) {
  const int width = grid_.columns;
  const int shift = std::min(count < 0 ? -count : count, width);
  // Rows outside the changed range are blank and stay so in a blank of their colour.
  const bool all_rows = Blank() != blank_cell_;
  const int first = all_rows ? 0 : dirty_first_;
  const int end = all_rows ? grid_.rows : dirty_end_;
  for (int row = first; row < end; ++row) {
    Cell* const line = Line(row);
    if (count > 0) {
      std::copy(line + shift, line + width, line);
      std::fill(line + width - shift, line + width, Blank());
    } else {
      std::copy_backward(line, line + width - shift, line + width);
      std::fill(line, line + shift, Blank());
    }
  }
  // blank_cell_ stays as it was, so after a shift in another blank the whole screen counts as
  // dirty.
  if (first < end) Touch(first, end - 1);
}

void ScreenModel::Repeat(int count) {
  if (last_glyph_ < 0) return;
  const auto glyph = static_cast<std::uint8_t>(last_glyph_);
  long long times = count;
  const long long width = grid_.columns;
  if (auto_wrap_) {
    // Past a screenful the screen repeats with every row's worth: draw only what shows.
    const long long rows = options_.rows == 0 ? kMaxCanvasRows : grid_.rows;
    const long long screen = (rows + 1) * width;
    // Whole rows are dropped from the count, which keeps the end column. On a 10 by 5 screen the
    // limit is 60 + 10, so 71 becomes 60 + 11 % 10 = 61.
    if (times > screen + width) times = screen + (times - screen) % width;
  }
  // As many Draw calls, a row's stretch at a time.
  while (times > 0) {
    if (wrap_pending_) {
      wrap_pending_ = false;
      CarriageReturn();
      LineFeed();
    }
    const int right = LineRight();
    const long long span = std::min<long long>(times, right - column_ + 1);
    Cell* const line = Line(row_);
    std::fill(line + column_, line + column_ + span, Inked(glyph));
    Touch(row_, row_);
    times -= span;
    // The span ended before the edge, so it used up the count and the loop ends.
    if (column_ + span <= right) {
      column_ += static_cast<int>(span);
      continue;
    }
    column_ = right;
    // The last column was written: the cursor wraps, waits, or stays there for good.
    if (!auto_wrap_) break;
    // The wrap waits for another glyph, so a repeat that ends exactly at the edge does not scroll
    // yet.
    if (deferred_wrap_) {
      wrap_pending_ = true;
    } else {
      CarriageReturn();
      LineFeed();
    }
  }
}

bool ScreenModel::OnShiftCsi(char final_byte, const CsiParams& params) {
  switch (final_byte) {
    case '@':  // SL
      ShiftColumns(params.Count(0));
      return true;
    case 'A':  // SR
      ShiftColumns(-params.Count(0));
      return true;
    default:
      return false;
  }
}

bool ScreenModel::OnEditCsi(char final_byte, const CsiParams& params) {
  // Count reads an omitted or zero parameter as 1. The erases J and K use At instead, because 0 is
  // a mode of its own there.
  const int count = params.Count(0);
  switch (final_byte) {
    case 'J':
      EraseInDisplay(params.At(0));
      return true;
    case 'K':
      EraseInLine(params.At(0));
      return true;
    case 'X':  // ECH: never past the end of the line, across the margins
      EraseCells(row_, column_, column_ + std::min(count, grid_.columns - column_));
      return true;
    case '@':
      InsertCharacters(count);
      return true;
    case 'P':
      DeleteCharacters(count);
      return true;
    case 'L':
      InsertLines(count);
      return true;
    case 'M':
      DeleteLines(count);
      return true;
    case 'S':  // SU
      ScrollRegion(Top(), Bottom(), count);
      return true;
    case 'T':  // SD
      ScrollRegion(Top(), Bottom(), -count);
      return true;
    case 'b':
      Repeat(count);
      return true;
    default:
      return false;
  }
}

}  // namespace vorn
