// Cursor moves and positions.
#include "view/screen_model.h"

#include <gtest/gtest.h>

#include <string>

#include "view/screen_test_support.h"

namespace vorn {
namespace screen_test {
namespace {

TEST(ScreenMoves, MovesStopAtTheEdges) {
  const struct {
    const char* keyword;
    const char* first;
    const char* second;
    const char* cursor;
  } kCases[] = {
      {"UP", "", "", "9,20"},       {"UP", "50", "", "0,20"},
      {"DOWN", "", "", "11,20"},    {"DOWN", "999", "", "24,20"},
      {"RIGHT", "0", "", "10,21"},  {"RIGHT", "200", "", "10,79"},
      {"LEFT", "3", "", "10,17"},   {"LEFT", "21", "", "10,0"},
      {"HOME", "", "", "0,0"},      {"GOTOXY", "5", "7", "4,6"},
      {"GOTOXY", "0", "0", "0,0"},  {"GOTOXY", "999", "999", "24,79"},
      {"GOTOXY", "25", "80", "24,79"},
  };
  for (const auto& c : kCases) {
    ScreenModel m = Screen();
    Keyword(m, "GOTOXY", "11", "21");
    Keyword(m, c.keyword, c.first, c.second);
    EXPECT_EQ(c.cursor, Cursor(m)) << c.keyword << "(" << c.first << "," << c.second << ")";
  }
}

TEST(ScreenMoves, ForeignMoves) {
  const struct {
    const char* parameters;
    char final_byte;
    const char* cursor;
  } kCases[] = {
      {"5;10", 'f', "4,9"}, {"", 'f', "0,0"},    {";5", 'H', "0,4"},
      {"1000", 'A', "0,20"}, {"3", 'B', "13,20"}, {"0", 'C', "10,21"},
      {"", 'D', "10,19"},
  };
  for (const auto& c : kCases) {
    ScreenModel m = Screen();
    Keyword(m, "GOTOXY", "11", "21");
    Csi(m, c.parameters, c.final_byte);
    EXPECT_EQ(c.cursor, Cursor(m)) << c.parameters << c.final_byte;
  }
}

TEST(ScreenMoves, SavesAndRestoresThePosition) {
  ScreenModel m = Screen();
  Keyword(m, "GOTOXY", "3", "4");
  Keyword(m, "SAVECSR");
  Keyword(m, "HOME");
  m.OnText("ab");
  Keyword(m, "RESTCSR");
  EXPECT_EQ("2,3", Cursor(m));
  Keyword(m, "HOME");
  Csi(m, "", 'u');
  EXPECT_EQ("2,3", Cursor(m));
  Csi(m, "", 's');
  Keyword(m, "HOME");
  Keyword(m, "RESTCSR");
  EXPECT_EQ("2,3", Cursor(m));
  // Restoring with nothing saved goes home.
  ScreenModel fresh = Screen();
  Keyword(fresh, "GOTOXY", "3", "4");
  Keyword(fresh, "RESTCSR");
  EXPECT_EQ("0,0", Cursor(fresh));
}

}  // namespace
}  // namespace screen_test
}  // namespace vorn
