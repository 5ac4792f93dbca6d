// SGR and the attribute byte.
#include "view/screen_attributes.h"

#include <gtest/gtest.h>

#include <string>

#include "view/screen_test_support.h"

namespace vorn {
namespace screen_test {
namespace {

TEST(ScreenAttributes, Attributes) {
  ScreenOptions ice;
  ice.ice = true;
  const struct {
    const char* name;
    void (*apply)(ScreenModel&);
    int blink_view;
    int ice_view;
  } kCases[] = {
      {"none", [](ScreenModel&) {}, 0x07, 0x07},
      {"HIGH RED", [](ScreenModel& m) { Colours(m, {"HIGH", "RED"}); }, 0x0C, 0x0C},
      {"YELLOW BLUEBK", [](ScreenModel& m) { Colours(m, {"YELLOW", "BLUEBK"}); }, 0x16,
       0x16},
      {"BLINK", [](ScreenModel& m) { Colours(m, {"BLINK"}); }, 0x87, 0x87},
      {"REVERSE", [](ScreenModel& m) { Colours(m, {"REVERSE"}); }, 0x70, 0x70},
      {"HIGH CYAN REDBK REVERSE",
       [](ScreenModel& m) { Colours(m, {"HIGH", "CYAN", "REDBK", "REVERSE"}); }, 0x3C,
       0x3C},
      {"HIGH then NORMAL",
       [](ScreenModel& m) {
         Colours(m, {"HIGH", "GREEN"});
         Keyword(m, "NORMAL");
       },
       0x07, 0x07},
      {"RESET", [](ScreenModel& m) { Colours(m, {"BLINK", "GREEN", "RESET"}); }, 0x07,
       0x07},
      {"ESC[22;25;27m",
       [](ScreenModel& m) {
         Colours(m, {"HIGH", "BLINK", "REVERSE"});
         Csi(m, "22;25;27", 'm');
       },
       0x07, 0x07},
      {"ESC[93;104m", [](ScreenModel& m) { Csi(m, "93;104", 'm'); }, 0x1E, 0x9E},
      {"ESC[1;5;31;44;0;36m, five numbers",
       [](ScreenModel& m) { Csi(m, "1;5;31;44;0;36", 'm'); }, 0x03, 0x03},
      {"ESC[39;49m", [](ScreenModel& m) { Csi(m, "31;44;39;49", 'm'); }, 0x07, 0x07},
      // 255,0,0 is nearer to red (170,0,0) than to light red (255,85,85).
      {"256: 196 red", [](ScreenModel& m) { Csi(m, "38;5;196", 'm'); }, 0x04, 0x04},
      {"256: 9 is bright red", [](ScreenModel& m) { Csi(m, "38;5;9", 'm'); }, 0x0C, 0x0C},
      {"256: 4 is blue", [](ScreenModel& m) { Csi(m, "38;5;4", 'm'); }, 0x01, 0x01},
      {"256: 244 grey", [](ScreenModel& m) { Csi(m, "38;5;244", 'm'); }, 0x07, 0x07},
      {"256: 240 grey", [](ScreenModel& m) { Csi(m, "38;5;240", 'm'); }, 0x08, 0x08},
      {"256: 21 background",
       [](ScreenModel& m) { Csi(m, "48;5;21", 'm'); }, 0x17, 0x17},
      {"256: 231 white background",
       [](ScreenModel& m) { Csi(m, "48;5;231", 'm'); }, 0x77, 0xF7},
      {"24-bit fg 250,250,80", [](ScreenModel& m) { Csi(m, "38;2;250;250;80", 'm'); },
       0x0E, 0x0E},
      {"24-bit bg 170,85,0", [](ScreenModel& m) { Csi(m, "48;2;170;85;0", 'm'); }, 0x67,
       0x67},
      {"cut short sets nothing", [](ScreenModel& m) { Csi(m, "38;5", 'm'); }, 0x07, 0x07},
      {"out of range sets nothing", [](ScreenModel& m) { Csi(m, "38;5;300", 'm'); },
       0x07, 0x07},
      {"sub-parameters are ignored whole",
       [](ScreenModel& m) { Csi(m, "38:5:196", 'm'); }, 0x07, 0x07},
      {"private SGR is ignored", [](ScreenModel& m) { Csi(m, "31", 'm', '>'); }, 0x07,
       0x07},
      {"intermediate is ignored",
       [](ScreenModel& m) { Csi(m, "31", 'm', 0, " "); }, 0x07, 0x07},
  };
  for (const auto& c : kCases) {
    ScreenModel blink_model = Screen();
    c.apply(blink_model);
    blink_model.OnText("x");
    EXPECT_EQ(c.blink_view, blink_model.grid().At(0, 0).attribute) << c.name;
    ScreenModel ice_model(ice);
    c.apply(ice_model);
    ice_model.OnText("x");
    EXPECT_EQ(c.ice_view, ice_model.grid().At(0, 0).attribute) << c.name << " (iCE)";
  }
}

TEST(NearestPcColour, ByDistanceInRgb) {
  const struct {
    int red, green, blue, colours, expected;
  } kCases[] = {
      {0, 0, 0, 16, 0},       {255, 255, 255, 16, 15}, {170, 85, 0, 16, 6},
      {128, 128, 128, 16, 7}, {120, 120, 120, 16, 8}, {200, 200, 200, 16, 7},  {255, 0, 0, 16, 4}, {255, 80, 80, 16, 12},
      {255, 0, 0, 8, 4},      {255, 255, 255, 8, 7},   {0, 0, 255, 16, 1},  {80, 80, 250, 16, 9},
      {40, 40, 40, 16, 0},    {43, 43, 43, 16, 8},
  };
  for (const auto& c : kCases) {
    EXPECT_EQ(c.expected, NearestPcColour(c.red, c.green, c.blue, c.colours))
        << c.red << "," << c.green << "," << c.blue << " of " << c.colours;
  }
  // The 16 basic entries of the 256-colour palette are the PC colours themselves.
  const int kPcOf256[16] = {0, 4, 2, 6, 1, 5, 3, 7, 8, 12, 10, 14, 9, 13, 11, 15};
  for (int index = 0; index < 16; ++index) EXPECT_EQ(kPcOf256[index], PcColourOf256(index));
  EXPECT_EQ(15, PcColourOf256(231));
  EXPECT_EQ(0, PcColourOf256(232));
  EXPECT_EQ(15, PcColourOf256(255));
}

}  // namespace
}  // namespace screen_test
}  // namespace vorn
