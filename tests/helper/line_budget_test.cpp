/*
 * Checks that leases draw on one shared LineBudget: a refused growth takes nothing, and the bytes
 * of a lease come back to the budget when it leaves its scope.
 */
#include "line_budget.h"

#include <gtest/gtest.h>

namespace tolvex::helper {
namespace {

TEST(LineBudgetTest, LeasesShareTheBudgetAndGiveItBackWhenTheyGo) {
    LineBudget budget(100);
    {
        LineBudget::Lease first(budget);
        ASSERT_TRUE(first.grow_to(60));
        {
            LineBudget::Lease second(budget);
            EXPECT_TRUE(second.grow_to(40));
            EXPECT_FALSE(first.grow_to(61));
            EXPECT_EQ(first.bytes(), 60u);  // a refused growth takes nothing
        }
        // First's 60 and second's 40 filled all 100 bytes; second's 40 came back when it went, so
        // first can now grow to the whole budget.
        EXPECT_TRUE(first.grow_to(100));
    }
    LineBudget::Lease third(budget);
    EXPECT_TRUE(third.grow_to(100));
}

}  // namespace
}  // namespace tolvex::helper
