// Tab stops and the moves to them.
#include <gtest/gtest.h>

#include <string>

#include "view/screen_model.h"
#include "view/screen_test_support.h"

namespace vorn {
namespace screen_test {
namespace {

// A macro and not a constant, so that it joins with the literals beside it. It ends in "[", which
// closes the hex escape; where ESC comes right before a c, the literal has to be split, since
// \x1bc would be read as one escape.
#define E "\x1b["

// A 30x3 screen: the stops are at columns 9, 17 and 25 (counted from 1).
TEST(ScreenTabs, CtermTabRules) {
  // Cursors are row,column counted from 0, while positions in the input count from 1: 1;28H is
  // column 27, from which CBT goes back to 24. An empty row list leaves the text unchecked, so the
  // cases that scroll the whole screen give three empty rows to show that the letter has gone.
  const ScreenCase kCases[] = {
      {"HT to the next stop", "\t", {}, "0,8"},
      {"HT does not overwrite", "abc" E "1;1H\t", {"abc"}, "0,8"},
      {"HT with no stop left stops on the last column", "\t\t\t\t", {}, "0,29"},
      {"HT from the last column wraps", "\t\t\t\t\t", {}, "1,0"},
      {"HT from the last column of the last row scrolls", "x" E "3;30H\t", {"", "", ""},
       "2,0"},
      {"HT with ?7 l stays on the last column", E "?7l" E "1;30H\t", {}, "0,29"},
      {"CHT default 1", E "I", {}, "0,8"},
      {"CHT 3", E "3I", {}, "0,24"},
      {"CHT is HT that many times", E "5I", {}, "1,0"},
      {"CHT 65535 ends on the last row", E "65535I", {}, "2,0"},
      {"CHT with no stop left goes on to the next lines", E "3g" E "5I", {}, "2,29"},
      {"CHT with no stop left scrolls at the bottom", "a" E "3g" E "7I", {"", "", ""}, "2,29"},
      {"CHT in a region scrolls the region", "a" E "2;3r" E "3g" E "2;1H" E "4I",
       {"a", "", ""}, "2,0"},
      {"CHT 65535 with no stop left", "a" E "3g" E "65535I", {"", "", ""}, "2,29"},
      {"CHT with ?7 l stays on the last column", E "?7l" E "3g" E "9I", {}, "0,29"},
      {"CVT is HT too, as CTerm has it", E "2Y", {}, "0,16"},
      {"CBT default 1", E "1;28H" E "Z", {}, "0,24"},
      {"CBT 2", E "1;28H" E "2Z", {}, "0,16"},
      {"CBT never past the line start", E "1;28H" E "9Z", {}, "0,0"},
      {"HTS sets a stop", E "1;4H\x1bH" E "1;1H\t", {}, "0,3"},
      {"TBC default clears the stop here", E "1;9H" E "g" E "1;1H\t", {}, "0,16"},
      {"TBC 3 clears every stop", E "3g\t", {}, "0,29"},
      {"TBC 5 clears every stop", E "5g\t", {}, "0,29"},
      {"TBC 1 clears nothing", E "1;9H" E "1g" E "1;1H\t", {}, "0,8"},
      {"TSR removes the stop at a column", E "9 d\t", {}, "0,16"},
      {"TSR has no default", E " d\t", {}, "0,8"},
      {"ESC c sets the stops again", E "3g\x1b" "c\t", {}, "0,8"},
  };
  for (const ScreenCase& c : kCases) ExpectScreen(c, 30, 3);
}

// CHT n is n HTs on a canvas too, down to the rows that scroll away, while it does a
// canvas's worth of work at most.
TEST(ScreenTabs, ChtOnACanvasIsThatManyTabs) {
  const struct {
    const char* name;
    std::string setup;
    int count;
  } kCases[] = {
      {"no stops", "a" E "3g", 65535},
      {"default stops", "a", 65535},
      {"no stops, in colour", "a" E "3g" E "44m", 65535},
      {"a few lines", "a" E "3g", 41},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.name);
    // 0 rows asks for a canvas. Both screens get the same setup, so that a difference can come
    // from CHT alone.
    ScreenModel cht = Screen(30, 0);
    ScreenModel tabs = Screen(30, 0);
    Feed(cht, c.setup);
    Feed(tabs, c.setup);
    // The later rounds start from where the earlier ones left the cursor and the rows, so a
    // difference in the state left behind shows up as well.
    for (int i = 0; i < 3; ++i) {
      Feed(cht, E + std::to_string(c.count) + "I");
      Feed(tabs, std::string(static_cast<std::size_t>(c.count), '\t'));
    }
    EXPECT_EQ(Cursor(tabs), Cursor(cht));
    EXPECT_EQ(tabs.grid().rows, cht.grid().rows);
    // Equal text is not enough: blank rows look alike, so the count of those that scrolled away is
    // compared too.
    EXPECT_EQ(tabs.dropped_rows(), cht.dropped_rows());
    EXPECT_EQ(Rows(tabs), Rows(cht));
  }
}

#undef E

}  // namespace
}  // namespace screen_test
}  // namespace vorn
