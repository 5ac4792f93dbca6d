/*
 * Drives ProgressHold with made-up times instead of the real clock, so that every interval is
 * exact and nothing sleeps.
 */
#include "shell/progress_hold.h"

#include <chrono>

#include "gtest/gtest.h"

namespace vorn {
namespace {

using std::chrono::milliseconds;

TEST(ProgressHold, TheFirstDotsAtOnceThenOncePerPeriodWhileTheyCome) {
  ProgressHold hold;
  const ProgressHold::Clock::time_point start{std::chrono::hours(1)};
  EXPECT_TRUE(hold.Add(1, start));
  EXPECT_EQ(1u, hold.Take(start));
  EXPECT_FALSE(hold.Add(1, start + milliseconds(1)));
  EXPECT_FALSE(hold.Add(2, start + milliseconds(99)));
  // Exactly kPeriod after the write at start is already due; the take returns 1 + 2 + 1 = 4.
  EXPECT_TRUE(hold.Add(1, start + milliseconds(100)));
  EXPECT_EQ(4u, hold.Take(start + milliseconds(100)));
  // Taking nothing (before other console text) is no write: the period runs on.
  EXPECT_FALSE(hold.Add(1, start + milliseconds(150)));
  EXPECT_EQ(1u, hold.Take(start + milliseconds(150)));
  EXPECT_EQ(0u, hold.Take(start + milliseconds(240)));
  // Due at 250 because the last write stays at 150, not 240.
  EXPECT_TRUE(hold.Add(1, start + milliseconds(250)));
  EXPECT_EQ(1u, hold.TakeAll());
  EXPECT_EQ(0u, hold.TakeAll());
}

}  // namespace
}  // namespace vorn
