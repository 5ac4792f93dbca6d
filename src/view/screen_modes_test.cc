// The modes of CSI ? ... h and l.
#include "view/screen_model.h"

#include <gtest/gtest.h>

#include <string>

#include "view/screen_test_support.h"

namespace vorn {
namespace screen_test {
namespace {

TEST(ScreenModes, AutoWrapOffOverwritesTheLastColumn) {
  for (WrapMode wrap : {WrapMode::kImmediate, WrapMode::kDeferred}) {
    ScreenOptions options;
    options.columns = 10;
    options.wrap = wrap;
    ScreenModel m(options);
    Csi(m, "7", 'l', '?');
    m.OnText("0123456789AB");
    EXPECT_EQ("012345678B", Row(m, 0));
    EXPECT_EQ("0,9", Cursor(m));
    Csi(m, "7", 'h', '?');
    m.OnText("C");
    EXPECT_EQ(wrap == WrapMode::kImmediate ? "1,0" : "0,9", Cursor(m));
  }
}

TEST(ScreenModes, CursorVisibility) {
  ScreenModel m = Screen();
  Csi(m, "25", 'l', '?');
  EXPECT_FALSE(m.cursor_visible());
  Csi(m, "25", 'h', '?');
  EXPECT_TRUE(m.cursor_visible());
  // Another private mode changes nothing.
  Csi(m, "1049", 'l', '?');
  EXPECT_TRUE(m.cursor_visible());
  EXPECT_TRUE(m.auto_wrap());
}

}  // namespace
}  // namespace screen_test
}  // namespace vorn
