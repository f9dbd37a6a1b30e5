/*
 * Checks that a budget of three grants three restarts, keeps refusing after that, and grants again
 * once reset.
 */
#include <gtest/gtest.h>

#include "RestartBudget.h"

TEST(RestartBudget, GivesUpAfterTooManyRestartsInARowUntilTheUserMovesOn) {
  RestartBudget budget(3);
  EXPECT_TRUE(budget.TryRestart());
  EXPECT_TRUE(budget.TryRestart());
  EXPECT_TRUE(budget.TryRestart());
  EXPECT_FALSE(budget.TryRestart());
  EXPECT_FALSE(budget.TryRestart());
  budget.Reset();
  EXPECT_TRUE(budget.TryRestart());
}
