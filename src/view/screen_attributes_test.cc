// SGR, the 24-bit colours, the colour modes and the palette, each row from the CTerm
// manual's text (its section in the row's name), or, where the manual is silent, from
// the standard that the section names as its source.
#include "view/screen_attributes.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <string>

#include "view/caller_profile.h"
#include "view/host_layer.h"
#include "view/screen_test_support.h"
#include "view/view_command.h"

// Macros, so that neighbouring string literals join into one. The escape stands in a literal of
// its own because a hex escape takes in every hex digit that follows it: written together with a
// "c", it would be a different character.
#define ESC "\x1b"
// The two-byte end of an OSC string. One row of the table ends its string with the byte 07
// instead, so both endings are covered.
#define ST ESC "\\"

namespace vorn {
namespace screen_test {
namespace {

// The file's bytes through the parser and the host into a model.
void Feed(ScreenModel& m, std::string_view file) {
  // Builds the chain from its far end: the model is given, the host layer writes to it and the
  // feeder writes to the host. The order of declaration matters, since each object takes the one
  // before it. Finish comes after the last byte, also for the row whose OSC string has no end.
  CallerProfile caller;
  CallerProfile::BuiltIn("typical", &caller);
  HostLayer host(m, caller, false);
  LineFeeder feeder(host, file.size());
  EXPECT_TRUE(feeder.Feed(file.data(), file.size()));
  feeder.Finish();
}

std::string Hex(const PaletteColour& rgb) {
  // Six digits and the closing NUL need seven bytes, so nothing is cut. The digits are upper case,
  // and the expected strings in the table must be as well.
  char text[8];
  std::snprintf(text, sizeof text, "%02X%02X%02X", rgb.red, rgb.green, rgb.blue);
  return text;
}

// Asks the grid for the colours as displayed, so the palette and the 24-bit pairs are checked too.
// The attribute alone could not tell an exact 24-bit colour from its nearest PC colour.
std::string ShownAt(const ScreenModel& m, int row, int column) {
  const CellColours shown = m.grid().Shown(m.grid().At(row, column));
  return Hex(shown.foreground) + "/" + Hex(shown.background);
}

// Each row runs once without and once with iCE colours, from fresh state. To work out an expected
// attribute, take the background as the high digit and the foreground as the low one, in PC order.
// For 1;31;44;7 the foreground is 4 and the background 1; they swap, bold adds 8 to the new
// foreground 1, and the result is 49 hex, shown as 5555FF on AA0000.
TEST(ScreenAttributes, TheManualsTable) {
  const struct {
    const char* name;
    const char* file;  // the first cell, x, is checked
    // For a 24-bit colour this is the nearest PC colour. The orange 255,175,0 is nearest to 14,
    // and the grey 68,68,68 is nearest to 0 among the eight dark backgrounds, hence 0E.
    int attribute;
    // Differs from the column before it where the background may use all 16 colours: the grey
    // 68,68,68 is then nearest to 8, which gives 8E. It also differs for ?35, since bit 7 is then
    // brightness and not a blink that could be disabled.
    int ice_attribute;  // with --ice: bit 7 is a bright background
    // Separates rows that share an attribute. With ?33 the background shows as FF5555 although the
    // attribute can only hold 6, and an OSC 4 sent after the x changes this column while the
    // attribute stays 04.
    const char* shown;  // without --ice: foreground/background RGB
  } kCases[] = {
      {"SGR 0: default attribute, white on black",
       ESC "[1;5;7;31;44m" ESC "[0mx", 0x07, 0x07, "AAAAAA/000000"},
      {"SGR 1: bright intensity",
       ESC "[1mx", 0x0F, 0x0F, "FFFFFF/000000"},
      {"SGR 2: dim clears the bright attribute, as 22",
       ESC "[1;2mx", 0x07, 0x07, "AAAAAA/000000"},
      {"SGR 22: normal intensity",
       ESC "[1;22mx", 0x07, 0x07, "AAAAAA/000000"},
      {"SGR: 21 is not in the table, so ignored",
       ESC "[1;21mx", 0x0F, 0x0F, "FFFFFF/000000"},
      {"SGR 5: blink",
       ESC "[5mx", 0x87, 0x87, "AAAAAA/000000"},
      {"SGR 6: blink, the same speed",
       ESC "[6mx", 0x87, 0x87, "AAAAAA/000000"},
      {"SGR 25: steady",
       ESC "[5;25mx", 0x07, 0x07, "AAAAAA/000000"},
      {"SGR 7: negative image reverses FG and BG",
       ESC "[7mx", 0x70, 0x70, "000000/AAAAAA"},
      {"SGR 7: FG and BG swap in place, so 31 after it sets what shows as FG",
       ESC "[7;31mx", 0x74, 0x74, "AA0000/AAAAAA"},
      {"SGR 7: the bright bit is Bold, not FG, and stays",
       ESC "[1;31;44;7mx", 0x49, 0x49, "5555FF/AA0000"},
      {"SGR 27: positive image restores FG and BG",
       ESC "[7;27mx", 0x07, 0x07, "AAAAAA/000000"},
      {"SGR 27 on a positive image changes nothing (ECMA-48)",
       ESC "[27mx", 0x07, 0x07, "AAAAAA/000000"},
      {"SGR 7 on a negative image changes nothing (ECMA-48)",
       ESC "[7;7mx", 0x70, 0x70, "000000/AAAAAA"},
      {"SGR 8: concealed sets FG to BG",
       ESC "[31;44;8mx", 0x11, 0x11, "0000AA/0000AA"},
      {"SGR 8: once; a later BG shows the glyph",
       ESC "[44;8;42mx", 0x21, 0x21, "0000AA/00AA00"},
      {"SGR 8: the bright bit is Bold, not FG, and stays",
       ESC "[1;44;8mx", 0x19, 0x19, "5555FF/0000AA"},
      {"SGR: 28 is not in the table, so ignored",
       ESC "[44;8;28mx", 0x11, 0x11, "0000AA/0000AA"},
      {"SGR 30-37: foreground",
       ESC "[33mx", 0x06, 0x06, "AA5500/000000"},
      {"SGR 39: default foreground, white",
       ESC "[31;39mx", 0x07, 0x07, "AAAAAA/000000"},
      {"SGR 40-47: background",
       ESC "[46mx", 0x37, 0x37, "AAAAAA/00AAAA"},
      {"SGR 49: default background, black",
       ESC "[46;49mx", 0x07, 0x07, "AAAAAA/000000"},
      {"SGR 91-97: Bold and FG",
       ESC "[91mx", 0x0C, 0x0C, "FF5555/000000"},
      {"SGR 90: named by the note on 90-97",
       ESC "[90mx", 0x08, 0x08, "555555/000000"},
      {"SGR 91 then 22: the bright bit goes",
       ESC "[91;22mx", 0x04, 0x04, "AA0000/000000"},
      {"SGR 100-107: Blink and BG; bright only with ?33 or --ice",
       ESC "[104mx", 0x97, 0x97, "AAAAAA/0000AA"},
      {"SGR: 3, 4, 23 and 24 are not in the table",
       ESC "[3;4;23;24mx", 0x07, 0x07, "AAAAAA/000000"},
      {"SGR: unlimited parameters, applied in order",
       ESC "[0;0;0;0;0;0;0;0;0;0;0;0;0;0;0;0;0;0;0;0;0;0;0;0;0;0;0;0;0;0;0;0;0;0;0;0;0;0;0;0;1;33mx", 0x0E, 0x0E, "FFFF55/000000"},
      {"SGR 38/48;5: the manual's orange on dark grey",
       ESC "[38;5;214;48;5;238mx", 0x0E, 0x8E, "FFAF00/444444"},
      {"SGR 38;5: 0-15 are the PC colours",
       ESC "[38;5;1mx", 0x04, 0x04, "AA0000/000000"},
      {"SGR 38/48;2: direct colour, kept exactly",
       ESC "[38;2;1;2;3;48;2;250;240;230mx", 0x70, 0xF0, "010203/FAF0E6"},
      {"SGR 1 changes TF: the 24-bit foreground goes",
       ESC "[38;2;1;2;3;1mx", 0x0F, 0x0F, "FFFFFF/000000"},
      {"SGR 5 changes TB: the 24-bit background goes",
       ESC "[48;2;9;9;9;5mx", 0x87, 0x87, "AAAAAA/000000"},
      {"SGR 30-37 change TF",
       ESC "[38;2;1;2;3;32mx", 0x02, 0x02, "00AA00/000000"},
      {"SGR 7 changes TF and TB: they swap",
       ESC "[38;2;1;2;3;7mx", 0x00, 0x00, "000000/010203"},
      {"SGR 38;2 cut short sets nothing",
       ESC "[38;2;1;2mx", 0x07, 0x07, "AAAAAA/000000"},
      {"SGR 38 in a form other than 5 and 2 ends the list",
       ESC "[38;3;31mx", 0x07, 0x07, "AAAAAA/000000"},
      {"SGR 38;5 past 255 sets nothing; the list goes on",
       ESC "[38;5;256;31mx", 0x04, 0x04, "AA0000/000000"},
      {"SGR 38;2 past 255 sets nothing; the list goes on",
       ESC "[38;2;256;0;0;32mx", 0x02, 0x02, "00AA00/000000"},
      {"Sequence parameters: ':' is reserved, the SGR is ignored",
       ESC "[38:2:1:2:3mx", 0x07, 0x07, "AAAAAA/000000"},
      {"CT24BC: Ps 1 sets the foreground",
       ESC "[1;10;20;30tx", 0x00, 0x00, "0A141E/000000"},
      {"CT24BC: Ps 0 sets the background",
       ESC "[0;200;0;0tx", 0x47, 0x47, "AAAAAA/C80000"},
      {"CT24BC: another Ps is not a colour",
       ESC "[8;25;80tx", 0x07, 0x07, "AAAAAA/000000"},
      {"CT24BC: fewer than three RGB numbers set nothing (ECMA-48: no default)",
       ESC "[1;10;20tx", 0x07, 0x07, "AAAAAA/000000"},
      {"DECSET 33: blink makes the background bright",
       ESC "[?33h" ESC "[5;41mx", 0x67, 0xC7, "AAAAAA/FF5555"},
      {"DECRST 33: blink blinks again",
       ESC "[?33h" ESC "[?33l" ESC "[5mx", 0x87, 0x87, "AAAAAA/000000"},
      {"DECSET 35: blink disabled",
       ESC "[?35h" ESC "[5mx", 0x07, 0x87, "AAAAAA/000000"},
      {"DECSET 32: bright intensity disabled",
       ESC "[?32h" ESC "[1;31mx", 0x04, 0x04, "AA0000/000000"},
      {"DECSET 31 and 34: fonts only, the colours stay",
       ESC "[?31;34h" ESC "[1;5mx", 0x8F, 0x8F, "FFFFFF/000000"},
      {"CTSMS, CTRMS: CSI ? s and CSI ? u save and restore the colour modes",
       ESC "[?33h" ESC "[?s" ESC "[?33l" ESC "[?u" ESC "[5;41mx", 0x67, 0xC7, "AAAAAA/FF5555"},
      {"CTSMS, CTRMS: only the modes listed",
       ESC "[?35h" ESC "[?32;35s" ESC "[?35l" ESC "[?33s" ESC "[?35u" ESC "[5mx", 0x07, 0x87,
       "AAAAAA/000000"},
      {"DECSET 33 acts on what is written after it",
       ESC "[5mx" ESC "[?33h", 0x87, 0x87, "AAAAAA/000000"},
      {"OSC 4: redefines an entry in xterm order (1 red), for the whole screen",
       ESC "[31mx" ESC "]4;1;rgb:12/34/56" ST, 0x04, 0x04, "123456/000000"},
      {"OSC 4: one hex digit a channel, scaled",
       ESC "]4;4;rgb:f/8/0\x07" ESC "[34mx", 0x01, 0x01, "FF8800/000000"},
      {"OSC 4: four hex digits a channel, scaled",
       ESC "]4;2;rgb:ffff/0000/8080" ST ESC "[32mx", 0x02, 0x02, "FF0080/000000"},
      {"OSC 4: several pairs",
       ESC "]4;0;rgb:11/11/11;7;rgb:ee/ee/ee" ST "x", 0x07, 0x07, "EEEEEE/111111"},
      {"OSC 4: entries past 15 are those of SGR 38;5",
       ESC "]4;100;rgb:01/02/03" ST ESC "[38;5;100mx", 0x00, 0x00, "010203/000000"},
      {"OSC 4: a pair that is not rgb:R/G/B is skipped",
       ESC "]4;1;#ff0000;2;rgb:00/ff/00" ST ESC "[31mx", 0x04, 0x04, "AA0000/000000"},
      {"OSC 104: alone, resets every entry",
       ESC "]4;1;rgb:12/34/56" ST ESC "]104" ST ESC "[31mx", 0x04, 0x04, "AA0000/000000"},
      {"OSC 104: with indexes, resets those",
       ESC "]4;1;rgb:12/34/56;2;rgb:01/01/01" ST ESC "]104;2" ST ESC "[31;42mx", 0x24, 0x24, "123456/00AA00"},
      {"OSC 4: a string without its end does nothing",
       ESC "[31mx" ESC "]4;1;rgb:12/34/56", 0x04, 0x04, "AA0000/000000"},
  };
  ScreenOptions ice;
  ice.ice = true;
  // Both models are made anew for each row, because modes, palette and colours would otherwise
  // carry over into the next one. The row's name is printed on failure, with a mark for the iCE
  // run.
  for (const auto& c : kCases) {
    ScreenModel m = Screen();
    Feed(m, c.file);
    EXPECT_EQ(c.attribute, m.grid().At(0, 0).attribute) << c.name;
    EXPECT_EQ(c.shown, ShownAt(m, 0, 0)) << c.name;
    ScreenModel ice_model(ice);
    Feed(ice_model, c.file);
    EXPECT_EQ(c.ice_attribute, ice_model.grid().At(0, 0).attribute) << c.name << " (iCE)";
  }
}

// Drives the model directly, by keywords and by CSI calls, without the parser and the host layer,
// so a failure here but not in the table above points to the calls themselves. For HIGH CYAN REDBK
// REVERSE, foreground 3 and background 4 swap and HIGH stays with the foreground: 4 | 8 is C, so
// 3C.
TEST(ScreenAttributes, Attributes) {
  ScreenOptions ice;
  ice.ice = true;
  const struct {
    const char* name;
    // A plain function pointer is enough, as the lambdas capture nothing; each gets the model it
    // is to change, so the same row can run on both.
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
         // NORMAL comes in a second call, so this row also shows that the state lasts from one
         // call to the next and is then cleared.
         Colours(m, {"HIGH", "GREEN"});
         Keyword(m, "NORMAL");
       },
       0x07, 0x07},
      {"RESET", [](ScreenModel& m) { Colours(m, {"BLINK", "GREEN", "RESET"}); }, 0x07,
       0x07},
      {"ESC[22;25;27m",
       [](ScreenModel& m) {
         // Sets three properties that the next call takes back one by one: 22 the bright bit, 25
         // blink and 27 the reversal. The result must equal the default.
         Colours(m, {"HIGH", "BLINK", "REVERSE"});
         Csi(m, "22;25;27", 'm');
       },
       0x07, 0x07},
      {"ESC[93;104m", [](ScreenModel& m) { Csi(m, "93;104", 'm'); }, 0x9E, 0x9E},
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
    // The colours are visible only in a cell written after them, so one character is written
    // before the check.
    blink_model.OnText("x");
    EXPECT_EQ(c.blink_view, blink_model.grid().At(0, 0).attribute) << c.name;
    ScreenModel ice_model(ice);
    c.apply(ice_model);
    ice_model.OnText("x");
    EXPECT_EQ(c.ice_view, ice_model.grid().At(0, 0).attribute) << c.name << " (iCE)";
  }
}

// Three characters are written with foregrounds 1,1,1, then 2,2,2 and 3,3,3; the cursor goes home
// and a fourth with 4,4,4 replaces the first. The table then holds four pairs, but cells use only
// three of them.
TEST(ScreenCells, ACopyKeepsOnlyTheColourPairsItsCellsShow) {
  ScreenModel m = Screen(4, 1);
  Feed(m, ESC "[38;2;1;1;1mx" ESC "[1;2;2;2tx" ESC "[1;3;3;3tx" ESC "[H" ESC "[38;2;4;4;4mx");
  // An assertion that stops the test, because the count after copying means something only if the
  // unused pair was there before.
  ASSERT_EQ(4u, m.grid().true_colours.size());
  const ScreenGrid copy = WithUsedColours(m.grid());
  EXPECT_EQ(3u, copy.true_colours.size());  // the first pair was written over
  // Compares the colours shown and not the stored indexes, since dropping a pair may renumber the
  // others. The last column was not written to, so it covers a cell without a pair.
  for (int column = 0; column < 4; ++column) {
    EXPECT_EQ(m.grid().Shown(m.grid().At(0, column)), copy.Shown(copy.At(0, column))) << column;
  }
}

// Several rows sit close to a border between two colours. Grey 43 is 42 away from 85 and 43 away
// from 0 in each channel, so 8 wins over 0, while grey 40 still goes to 0. Likewise 128 is 42 from
// 170 and 43 from 85, which gives 7, and 120 gives 8.
TEST(NearestPcColour, ByDistanceInRgb) {
  const struct {
    // `colours` is 16 or 8; with 8, white has to settle for 7, because 15 is out of reach.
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
  // Entries past 15 go by distance: 231 is full white, 232 is 8,8,8 and so nearest to black, and
  // 255 is 238,238,238, which is 17 a channel from white but 68 from 7.
  EXPECT_EQ(15, PcColourOf256(231));
  EXPECT_EQ(0, PcColourOf256(232));
  EXPECT_EQ(15, PcColourOf256(255));
}

}  // namespace
}  // namespace screen_test
}  // namespace vorn
