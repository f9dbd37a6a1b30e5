#include <gtest/gtest.h>

#include "../../platform/RestartBudget.h"

TEST(RestartBudget, GivesUpAfterTooManyRestartsAndRecoversLater) {
  using namespace std::chrono_literals;
  RestartBudget budget(3, 30s);
  const auto t0 = RestartBudget::Clock::time_point{} + 1h;
  EXPECT_TRUE(budget.TryRestart(t0));
  EXPECT_TRUE(budget.TryRestart(t0 + 1s));
  EXPECT_TRUE(budget.TryRestart(t0 + 2s));
  EXPECT_FALSE(budget.TryRestart(t0 + 3s));
  EXPECT_FALSE(budget.TryRestart(t0 + 29s));
  EXPECT_TRUE(budget.TryRestart(t0 + 30s));  // the first one has aged out
  EXPECT_FALSE(budget.TryRestart(t0 + 30s));
}
