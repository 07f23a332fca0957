/*
 * Sets a variable to raw bytes and checks that read_env returns valid UTF-8 unchanged and nothing
 * for malformed bytes.
 */
#include <gtest/gtest.h>

#include <cstdlib>

#include "platform/environment.h"

namespace pictorn {
namespace {

TEST(PlatformEnvironmentPosix, ReadsOnlyValidUnicode) {
    struct Case {
        const char* value;
        // An empty value reads as an empty string, distinct from no value; malformed bytes give
        // the same result as an unset variable.
        std::optional<std::string> read;
    };
    const Case cases[] = {
        {"", std::string()},
        {"/home/j\xC3\xBCrgen", std::string("/home/j\xC3\xBCrgen")},
        {"/home/\xFF", std::nullopt},
        {"\xED\xA0\x80", std::nullopt},  // a surrogate written as UTF-8
        {"\xC0\xAF", std::nullopt},      // overlong "/"
    };
    for (const Case& c : cases) {
        ::setenv("PICTORN_TEST_VARIABLE", c.value, 1);
        EXPECT_EQ(platform::read_env("PICTORN_TEST_VARIABLE"), c.read) << c.value;
    }
    ::unsetenv("PICTORN_TEST_VARIABLE");
    EXPECT_EQ(platform::read_env("PICTORN_TEST_VARIABLE"), std::nullopt);
}

}  // namespace
}  // namespace pictorn
