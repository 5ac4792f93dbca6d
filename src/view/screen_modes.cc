// The modes that CSI ? ... h and l set and reset.
#include "view/screen_model.h"
#include "view/screen_params.h"

namespace vorn {

void ScreenModel::SetPrivateModes(const CsiParams& params, bool set) {
  for (int i = 0; i < params.count; ++i) {
    switch (params.numbers[i]) {
      case 7:
        auto_wrap_ = set;
        if (!set) wrap_pending_ = false;
        break;
      case 25:
        cursor_visible_ = set;
        break;
      default:
        break;
    }
  }
}

}  // namespace vorn
