#include <cstddef>
#include <string>

#include <gtest/gtest.h>

#include "compiler/colour_merge.h"

#define ESC "\x1b"

namespace vorn {
namespace {

// A line merged after each part that is appended to it, from the resume point.
std::string MergedInParts(const char* first, const char* second) {
  std::string line = first;
  std::size_t resume = 0;
  MergeColourSequences(line, resume);
  line += second;
  MergeColourSequences(line, resume);
  return line;
}

// The first part ends inside the second sequence: whether the two join is decided
// only by the text that follows, so the next merge must look at the first again.
TEST(MergeColourSequences, SecondSequenceCompletedByALaterPartStillJoins) {
  const struct { const char* first; const char* second; const char* merged; } kCases[] = {
      {ESC "[1m" ESC "[3", "1m", ESC "[1;31m"},
      {ESC "[1m" ESC "[31", "m", ESC "[1;31m"},
      {"x" ESC "[3m" ESC "[3", "m", "x" ESC "[3;3m"},
      {ESC "[1m" ESC "[", "31m", ESC "[1;31m"},
      {ESC "[1m" ESC, "[31m", ESC "[1;31m"},
      {ESC "[1m" ESC "[3", "1 m", ESC "[1m" ESC "[31 m"},  // still too long to join
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(testing::PrintToString(std::string(c.first) + "|" + c.second));
    EXPECT_EQ(c.merged, MergedInParts(c.first, c.second));
  }
}

}  // namespace
}  // namespace vorn
