// Strings and "ANSI music": consumed through their end, never drawn, counted.
#include <gtest/gtest.h>

#include <string>

#include "view/screen_model.h"
#include "view/screen_test_support.h"

namespace vorn {
namespace screen_test {
namespace {

// Checks that strings and music are swallowed through their end, that the terminal takes over
// again right after it, and that what was swallowed is still counted by family. Byte streams go
// in; the tests then read the rows and cursor, the list of music strings and the unseen counters.
// A visible letter after the string is the usual probe: b beside a, with the cursor on 0,2, shows
// that nothing between them was drawn.
#define E "\x1b["
// A hex escape takes in every hex digit that follows, so literals are split where one would: \x07
// and b written together would be the single byte 0x7b.
#define ESC "\x1b"

TEST(ScreenStrings, MusicAndStringsDrawNothing) {
  const ScreenCase kCases[] = {
      {"CSI | starts music", "a" E "|MFT120O3CDE\x0e" "b", {"ab"}, "0,2"},
      {"CSI N starts music by default", "a" E "NL8cde\x0e" "b", {"ab"}, "0,2"},
      {"CSI M deletes a line by default", "a\r\nb" E "1;1H" E "M", {"b"}, "0,0"},
      {"CSI = 2 M: CSI M starts music", "a" E "=2M" E "MFCDE\x0e" "b", {"ab"}, "0,2"},
      {"CSI = 2 M: CSI 1 M still deletes", "a\r\nb" E "=2M" E "1;1H" E "1M", {"b"}, "0,0"},
      {"CSI = 0 M: CSI N starts nothing", "a" E "=0M" E "NCDE", {"aCDE"}, "0,4"},
      {"CSI = 0 M: CSI | still starts music", "a" E "=0M" E "|CDE\x0e" "b", {"ab"}, "0,2"},
      {"CSI = M is CSI = 0 M", "a" E "=M" E "NCDE", {"aCDE"}, "0,4"},
      {"ESC c sets the introducers back", "a" E "=0M\x1b" "c" E "NCDE\x0e" "b", {"b"}, "0,1"},
      {"every byte music allows", E "|aAbBcCdDeEfFgGlLmMnNoOpPsStT0123456789.-+#<> \x0e" "b",
       {"b"}, "0,1"},
      // What is left after a byte music does not allow is the terminal's again.
      {"a byte music does not allow ends it", "a" E "|CDE!xyz", {"a!xyz"}, "0,5"},
      {"a sequence ends it", "a" E "|CDE" E "31mxy", {"axy"}, "0,3"},
      {"a line end ends it", "a" E "|CDE\r\nb", {"a", "b"}, "1,1"},
      {"a music string at the end of the input", "a" E "|CDE", {"a"}, "0,1"},
      {"OSC through BEL", "a" ESC "]0;title\x07" "b", {"ab"}, "0,2"},
      {"OSC through ST", "a" ESC "]0;title" ESC "\\" "b", {"ab"}, "0,2"},
      {"an ESC inside a string belongs to it", "a" ESC "]0;x" E "31m" ESC "\\" "b", {"ab"},
       "0,2"},
      {"DCS over line ends", "a" ESC "Pq#0;2;0;0;0\r\n#0!10~-\r\n" ESC "\\" "b", {"ab"}, "0,2"},
      {"OSC over a line end through BEL", "a" ESC "]0;x\r\nyz\x07" "b", {"ab"}, "0,2"},
      {"APC", "a" ESC "_SyncTERM:C;DrawPPM;a.ppm" ESC "\\" "b", {"ab"}, "0,2"},
      {"PM", "a" ESC "^private" ESC "\\" "b", {"ab"}, "0,2"},
      {"SOS", "a" ESC "Xanything" ESC "\\" "b", {"ab"}, "0,2"},
      {"a string at the end of the input", "a" ESC "P1;2qabc\r\ndef", {"a"}, "0,1"},
  };
  for (const ScreenCase& c : kCases) ExpectScreen(c, 10, 3);
}

TEST(ScreenStrings, MusicIsListedWithItsLine) {
  ScreenModel m = Screen();
  Feed(m, "x\r\n" E "|T120\x0e\r\n" E "Nab\r\n" E "|" + std::string(100, 'C') + "\x0e");
  ASSERT_EQ(3u, m.music().size());
  EXPECT_EQ(2u, m.music()[0].line);
  EXPECT_EQ("T120", m.music()[0].text);
  EXPECT_TRUE(m.music()[0].ended);
  EXPECT_EQ(3u, m.music()[1].line);
  EXPECT_EQ("ab", m.music()[1].text);
  EXPECT_FALSE(m.music()[1].ended);
  EXPECT_EQ(std::string(MusicString::kMaxMusicText, 'C'), m.music()[2].text);
  // StartMusic counts before it decides whether to keep the string, so this counter is not bound
  // by kMaxMusicKept.
  EXPECT_EQ(3, m.unseen(UnseenFamily::kSound));
}

TEST(ScreenStrings, UnseenFamiliesAreCounted) {
  // For a DCS, FamilyOf skips the leading digits and semicolons: 0;1q leaves q and gives kPixels,
  // 1;0;1!z leaves !z and gives kSettings.
  const struct {
    const char* input;
    UnseenFamily family;
  } kCases[] = {
      {E "|CDE\x0e", UnseenFamily::kSound},
      {E "c", UnseenFamily::kReports},
      {E "6n", UnseenFamily::kReports},
      {E "=2n", UnseenFamily::kReports},
      {E "?2;1S", UnseenFamily::kReports},
      {E "2$w", UnseenFamily::kReports},
      {E "1;1;1;1;2;2*y", UnseenFamily::kReports},
      {ESC "P$qm" ESC "\\", UnseenFamily::kReports},
      {ESC "_SyncTERM:VER" ESC "\\", UnseenFamily::kReports},
      {E "?1000h", UnseenFamily::kMouseAndKeys},
      {E "?2004l", UnseenFamily::kMouseAndKeys},
      {E "0;5 D", UnseenFamily::kFonts},
      {E "?31h", UnseenFamily::kFonts},
      {E "?34h", UnseenFamily::kFonts},
      {E "=255;0{", UnseenFamily::kFonts},
      {ESC "PCTerm:Font:100:AAAA" ESC "\\", UnseenFamily::kFonts},
      {ESC "P0;1q#0~~" ESC "\\", UnseenFamily::kPixels},
      {ESC "_SyncTERM:P;Copy" ESC "\\", UnseenFamily::kPixels},
      {E "?80h", UnseenFamily::kPixels},
      {ESC "]0;title\x07", UnseenFamily::kStrings},
      {ESC "Xsos" ESC "\\", UnseenFamily::kStrings},
      {E "2 q", UnseenFamily::kSettings},
      {E "0;6*r", UnseenFamily::kSettings},
      {E "1*z", UnseenFamily::kSettings},
      {ESC "P1;0;1!z41" ESC "\\", UnseenFamily::kSettings},
      {E "=255h", UnseenFamily::kSettings},
  };
  for (const auto& c : kCases) {
    ScreenModel m = Screen();
    Feed(m, c.input);
    SCOPED_TRACE(testing::PrintToString(std::string(c.input)));
    // Going through every family also catches a sequence counted twice or under a second family.
    for (int family = 0; family < kUnseenFamilies; ++family) {
      const auto f = static_cast<UnseenFamily>(family);
      EXPECT_EQ(f == c.family ? 1 : 0, m.unseen(f)) << UnseenFamilyName(f);
    }
    EXPECT_EQ("0,0", Cursor(m));
  }
  // A palette change is not one of them: it shows.
  ScreenModel m = Screen();
  // OnString leaves palette bodies out of the count: the first matches by its prefix 4; and the
  // second as exactly 104.
  Feed(m, ESC "]4;1;rgb:ff/00/00" ESC "\\" ESC "]104\x07");
  for (int family = 0; family < kUnseenFamilies; ++family) {
    EXPECT_EQ(0, m.unseen(static_cast<UnseenFamily>(family)));
  }
}

#undef ESC
#undef E

}  // namespace
}  // namespace screen_test
}  // namespace vorn
