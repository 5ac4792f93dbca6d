// Modes and margins: CSI ? h/l and their save and restore (CSI ? s/u), CTerm's CSI = h/l,
// DECSTBM and DECSLRM.
#include <algorithm>

#include "view/screen_model.h"
#include "view/screen_params.h"

namespace vorn {
namespace {

// The modes CSI ? s and CSI ? u keep, in the order of the saved flags.
constexpr int kSavedModes[4] = {7, 25, 6, 69};

}  // namespace

void ScreenModel::HomeInOrigin() {
  MoveTo(origin_mode_ ? Top() : 0, origin_mode_ ? Left() : 0);
}

void ScreenModel::SetPrivateModes(const CsiParams& params, bool set) {
  for (int i = 0; i < params.count; ++i) {
    switch (params.numbers[i]) {
      case 6:
        origin_mode_ = set;
        HomeInOrigin();
        break;
      case 7:
        auto_wrap_ = set;
        if (!set) wrap_pending_ = false;
        break;
      case 25:
        cursor_visible_ = set;
        break;
      case 69:
        // Resetting it keeps the margins; CSI s saves the position again.
        left_right_mode_ = set;
        break;
      case 31:  // the bright and the blink alternate character sets
      case 34:
        Count(UnseenFamily::kFonts);
        break;
      case 9:
      case 67:
      case 1000:
      case 1001:
      case 1002:
      case 1003:
      case 1004:
      case 1005:
      case 1006:
      case 1007:
      case 1015:
      case 2004:
        Count(UnseenFamily::kMouseAndKeys);
        break;
      case 80:
        Count(UnseenFamily::kPixels);
        break;
      default:
        rendition_.SetMode(params.numbers[i], set);
        break;
    }
  }
}

void ScreenModel::SaveModes(const CsiParams& params) {
  const bool now[4] = {auto_wrap_, cursor_visible_, origin_mode_, left_right_mode_};
  for (int k = 0; k < 4; ++k) {
    bool listed = params.omitted;
    for (int i = 0; i < params.count && !listed; ++i) listed = params.numbers[i] == kSavedModes[k];
    if (listed) saved_modes_[k] = now[k];
  }
  for (const int mode : {32, 33, 35}) {
    bool listed = params.omitted;
    for (int i = 0; i < params.count && !listed; ++i) listed = params.numbers[i] == mode;
    if (listed) rendition_.SaveMode(mode);
  }
}

void ScreenModel::RestoreModes(const CsiParams& params) {
  bool* const now[4] = {&auto_wrap_, &cursor_visible_, &origin_mode_, &left_right_mode_};
  for (int k = 0; k < 4; ++k) {
    bool listed = params.omitted;
    for (int i = 0; i < params.count && !listed; ++i) listed = params.numbers[i] == kSavedModes[k];
    if (listed) *now[k] = saved_modes_[k];
  }
  for (const int mode : {32, 33, 35}) {
    bool listed = params.omitted;
    for (int i = 0; i < params.count && !listed; ++i) listed = params.numbers[i] == mode;
    if (listed) rendition_.RestoreMode(mode);
  }
  if (!auto_wrap_) wrap_pending_ = false;
}

void ScreenModel::SetCtermModes(const CsiParams& params, bool set) {
  for (int i = 0; i < params.count; ++i) {
    switch (params.numbers[i]) {
      case 4:  // the last column flag: the cursor waits on the last column
        if (set || !wrap_forced_) deferred_wrap_ = set;
        if (!set && !wrap_forced_) wrap_pending_ = false;
        break;
      case 5:
        if (set) deferred_wrap_ = wrap_forced_ = true;
        break;
      case 255:  // doorway mode
        Count(UnseenFamily::kSettings);
        break;
      default:
        break;
    }
  }
}

void ScreenModel::SetTopBottomMargins(const CsiParams& params) {
  // The region is at least two rows, else the sequence is ignored.
  const int top = params.Count(0);
  int bottom = params.At(1);
  if (options_.rows != 0) {
    if (bottom == 0 || bottom > grid_.rows) bottom = grid_.rows;
    if (top >= bottom) return;
    top_margin_ = top - 1;
    bottom_margin_ = bottom == grid_.rows ? -1 : bottom - 1;
  } else {
    // A canvas grows to hold a bottom margin; without one the region ends where the
    // canvas does, and grows with it.
    if (bottom != 0) {
      bottom = std::min(bottom, kMaxCanvasRows);
      if (top >= bottom) return;
      Reach(bottom - 1, Cell{});
    } else if (top >= kMaxCanvasRows) {
      return;
    }
    top_margin_ = top - 1;
    bottom_margin_ = bottom == 0 ? -1 : bottom - 1;
  }
  HomeInOrigin();
}

void ScreenModel::SetLeftRightMargins(const CsiParams& params) {
  // An omitted number takes its default, a 0 keeps the margin as it is.
  int left = params.Given(0) ? params.At(0) : 1;
  int right = params.Given(1) ? params.At(1) : grid_.columns;
  if (left == 0) left = Left() + 1;
  if (right == 0) right = Right() + 1;
  right = std::min(right, grid_.columns);
  if (left >= right) return;
  left_margin_ = left - 1;
  right_margin_ = right == grid_.columns ? -1 : right - 1;
  HomeInOrigin();
}

}  // namespace vorn
