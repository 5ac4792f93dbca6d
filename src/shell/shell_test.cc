#include "shell/shell.h"

#include <string>

#include "gtest/gtest.h"

namespace vorn {
namespace {

TEST(UpperCased, ChangesTheLettersAToZOnly) {
  const struct {
    std::string name;
    std::string upper;
  } kCases[] = {
      {"x.src", "X.SRC"},
      {"Menu-01_z.Ans", "MENU-01_Z.ANS"},
      {"`{@[", "`{@["},
      // Bytes above 127 stay, so "\xc3\xa4" (a UTF-8 a-umlaut) is not its capital.
      {"\xc3\xa4.src", "\xc3\xa4.SRC"},
      {std::string("a\0b", 3), std::string("A\0B", 3)},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(testing::PrintToString(c.name));
    EXPECT_EQ(c.upper, UpperCased(c.name));
  }
}

}  // namespace
}  // namespace vorn
