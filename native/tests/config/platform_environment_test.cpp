// The environment layer the configuration relies on, on the running system.
#include <gtest/gtest.h>

#include "platform/environment.h"

namespace pictorn {
namespace {

TEST(PlatformEnvironment, ErrorTextsCarryTheSystemMessageAndTheCode) {
    for (int code : {2, 5, 13}) {
        const std::string text = platform::os_error_text(code);
        // For code 2 the text has to end in " (os error 2)".
        const std::string tail = " (os error " + std::to_string(code) + ")";
        // Strictly longer means that some system message precedes the tail, which also keeps the
        // index computed below from wrapping around.
        ASSERT_GT(text.size(), tail.size());
        EXPECT_EQ(text.substr(text.size() - tail.size()), tail);
        // The last character of the message itself: system messages may end in a line break, which
        // must be gone before the code is appended.
        const char before = text[text.size() - tail.size() - 1];
        EXPECT_TRUE(before != ' ' && before != '\n' && before != '\r') << text;
        EXPECT_EQ(text.find("OS Error"), std::string::npos) << text;
    }
    // Exact wording is compared under POSIX path rules alone, as other systems phrase these errors
    // differently.
    if (platform::native_path_rules() == platform::PathRules::posix) {
        EXPECT_EQ(platform::os_error_text(2), "No such file or directory (os error 2)");
        EXPECT_EQ(platform::os_error_text(13), "Permission denied (os error 13)");
        EXPECT_EQ(platform::os_error_text(21), "Is a directory (os error 21)");
    }
}

TEST(PlatformEnvironment, UnsetVariableIsNone) {
    EXPECT_EQ(platform::read_env("PICTORN_TEST_SURELY_UNSET_VARIABLE"), std::nullopt);
}

}  // namespace
}  // namespace pictorn
