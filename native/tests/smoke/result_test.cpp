#include <gtest/gtest.h>

#include "result.h"

using pictorn::fail;
using pictorn::Result;

TEST(Result, CarriesValueOrErrorText) {
    Result<int> good = 7;
    Result<int> bad = fail("no");
    Result<void> done;
    Result<void> refused = fail("nope");
    EXPECT_TRUE(good.ok());
    EXPECT_EQ(*good, 7);
    EXPECT_FALSE(bad.ok());
    EXPECT_EQ(bad.error(), "no");
    EXPECT_TRUE(done.ok());
    EXPECT_EQ(refused.error(), "nope");
}
