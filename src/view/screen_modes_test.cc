// The modes of CSI ? ... h and l.
#include "view/screen_model.h"

#include <gtest/gtest.h>

#include <string>

#include "view/screen_test_support.h"

namespace vorn {
namespace screen_test {
namespace {

// Checks what the private modes do to wrapping and to the cursor's visibility, and how CTerm's CSI
// = 4 and CSI = 5 settings delay the wrap. The first two tests set modes one at a time and read
// the model back; the last runs a table of byte streams, then sequences that carry two modes.
// Wrapping shows in the cursor after a full row: 1,0 when it wrapped at once, 0,9 when it waits or
// wrapping is off.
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
    // C lands on column 9, where the cursor still stands, so wrapping being on again shows at
    // once: kImmediate goes to 1,0, while kDeferred waits at 0,9 for another glyph.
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

#define E "\x1b["

TEST(ScreenModes, CtermModes) {
  const std::string ten(10, 'x');
  const ScreenCase kCases[] = {
      {"CSI = 4 h: the cursor waits on the last column", E "=4h" + ten, {}, "0,9"},
      {"CSI = 4 h: the next glyph wraps", E "=4h" + ten + "y", {ten, "y"}, "1,1"},
      {"CSI = 4 l: back to the wrap at once", E "=4h" E "=4l" + ten, {}, "1,0"},
      {"CSI = 5 h: CSI = 4 l no longer resets it", E "=5h" E "=4l" + ten, {}, "0,9"},
      {"CSI = 5 h holds across ESC c", E "=5h\x1b" "c" + ten, {}, "0,9"},
      {"CSI = 4 h does not", E "=4h\x1b" "c" + ten, {}, "1,0"},
      {"a move clears the waiting wrap", E "=4h" + ten + E "D" + "y", {"xxxxxxxxyx"}, "0,9"},
      {"CSI ? s and u keep the wrap mode", E "?7l" E "?s" E "?7h" E "?u" + ten, {}, "0,9"},
      {"CSI ? u of one mode only", E "?7l" E "?25l" E "?s" E "?7h" E "?25h" E "?25u" + ten,
       {}, "1,0"},
      {"?69 h: CSI s sets margins, not the saved position", E "3;3H" E "?69h" E "s" E "u",
       {}, "0,0"},
      {"?69 l keeps the margins", E "?69h" E "3;6s" E "?69l" E "1;4H" E "P", {}, "0,3"},
  };
  for (const ScreenCase& c : kCases) ExpectScreen(c, 10, 5);
  ScreenModel m = Screen();
  // Both numbers of one sequence must take effect, not just the first.
  Feed(m, E "?7;25l");
  EXPECT_FALSE(m.auto_wrap());
  EXPECT_FALSE(m.cursor_visible());
  Feed(m, E "?7;25h");
  EXPECT_TRUE(m.auto_wrap());
  EXPECT_TRUE(m.cursor_visible());
}

#undef E

}  // namespace
}  // namespace screen_test
}  // namespace vorn
