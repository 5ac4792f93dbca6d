// Tab stops and the moves to them: HT, CHT, CVT, CBT, HTS (ESC H), TBC, TSR.
#include <algorithm>

#include "view/screen_model.h"
#include "view/screen_params.h"

namespace vorn {

void ScreenModel::ResetTabStops() {
  tab_stops_.assign(static_cast<std::size_t>(grid_.columns), false);
  for (int column = 8; column < grid_.columns; column += 8) tab_stops_[column] = true;
}

void ScreenModel::Tab() {
  wrap_pending_ = false;
  const int right = LineRight();
  // With no stop left the tab stops on the last column; from there it wraps.
  if (column_ >= right) {
    if (auto_wrap_) {
      CarriageReturn();
      LineFeed();
    }
    return;
  }
  int column = column_ + 1;
  while (column < right && !tab_stops_[column]) ++column;
  column_ = column;
}

void ScreenModel::BackTab() {
  wrap_pending_ = false;
  int column = column_ - 1;
  while (column > 0 && !tab_stops_[column]) --column;
  column_ = std::max(column, 0);
}

bool ScreenModel::OnTabCsi(char final_byte, const CsiParams& params) {
  const long long width = grid_.columns;
  switch (final_byte) {
    case 'I':  // CHT
    case 'Y':  // CVT, which CTerm takes as tabs too
    {
      // Once the rows have all scrolled (or the canvas is full), every further line of
      // tabs is the one before: only the rest of a line's worth is done. So it is as
      // soon as a line feed would scroll the whole screen when all of it is blank.
      const long long rows = options_.rows == 0 ? kMaxCanvasRows : grid_.rows;
      long long left = params.Count(0);
      long long wraps = 0;
      long long since_wrap = 0;
      while (left > 0) {
        const int row = row_;
        const int column = column_;
        Tab();
        --left;
        ++since_wrap;
        if (row_ == row && column_ == column) break;  // held on the last column
        if (row_ != row || column_ < column) {
          // From the second wrap on, since_wrap is a whole line's worth.
          const bool scrolls_all = top_margin_ == 0 && bottom_margin_ < 0 &&
                                   left_margin_ == 0 && right_margin_ < 0 &&
                                   row_ == LastRow() &&
                                   (options_.rows != 0 || grid_.rows >= kMaxCanvasRows);
          const bool blank = dirty_first_ >= dirty_end_ && Blank() == blank_cell_;
          if (++wraps > rows + 1 || (wraps >= 2 && scrolls_all && blank)) {
            // The lines left out still scroll a row of a canvas away each.
            if (scrolls_all && options_.rows == 0) dropped_rows_ += left / since_wrap;
            left %= since_wrap;
          }
          since_wrap = 0;
        }
      }
      return true;
    }
    case 'Z': {  // CBT
      const long long times = std::min<long long>(params.Count(0), width);
      for (long long i = 0; i < times; ++i) BackTab();
      return true;
    }
    case 'g':  // TBC
      if (params.At(0) == 0) {
        tab_stops_[column_] = false;
      } else if (params.At(0) == 3 || params.At(0) == 5) {
        std::fill(tab_stops_.begin(), tab_stops_.end(), false);
      }
      return true;
    case 'd':  // TSR (CSI Pn SP d), which has no default
      if (params.Given(0) && params.At(0) >= 1 && params.At(0) <= width) {
        tab_stops_[params.At(0) - 1] = false;
      }
      return true;
    default:
      return false;
  }
}

}  // namespace vorn
