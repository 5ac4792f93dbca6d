#include "shell/console.h"

#include <gtest/gtest.h>

namespace vorn {
namespace {

#define ESC "\x1b"

// The PC palette runs black, blue, green, cyan, red, magenta, brown, light grey, then
// the bright forms; ANSI numbers the same colours in another order.
TEST(SgrForPcColour, EveryForeground) {
  const char* const kExpected[16] = {
      ESC "[30m", ESC "[34m", ESC "[32m", ESC "[36m",  // black blue green cyan
      ESC "[31m", ESC "[35m", ESC "[33m", ESC "[37m",  // red magenta brown light grey
      ESC "[90m", ESC "[94m", ESC "[92m", ESC "[96m",  // dark grey, light blue ...
      ESC "[91m", ESC "[95m", ESC "[93m", ESC "[97m",  // ... yellow, white
  };
  for (int colour = 0; colour < 16; ++colour) {
    SCOPED_TRACE(colour);
    EXPECT_EQ(kExpected[colour], SgrForPcColour(colour, false));
  }
}

TEST(SgrForPcColour, EveryBackground) {
  const char* const kExpected[8] = {
      ESC "[40m", ESC "[44m", ESC "[42m", ESC "[46m",
      ESC "[41m", ESC "[45m", ESC "[43m", ESC "[47m",
  };
  for (int colour = 0; colour < 8; ++colour) {
    SCOPED_TRACE(colour);
    EXPECT_EQ(kExpected[colour], SgrForPcColour(colour, true));
  }
}

}  // namespace
}  // namespace vorn
