// Reading a whole file with a size bound, on the running system: only a regular
// file is read; a device or a folder is refused without being read.
#include <gtest/gtest.h>

#include <filesystem>

#include "config_test_support.h"
#include "platform/environment.h"
#include "platform/files.h"

namespace pictorn {
namespace {

namespace fs = std::filesystem;
using testing::utf8_of;

bool on_windows() { return platform::native_path_rules() == platform::PathRules::windows; }

TEST(ReadRegularFile, ReadsUpToTheLimitAndRefusesTheRest) {
    testing::TempFolder temp;
    const std::string large(100000, 'x');
    testing::write_file(temp.path() / "small", "abc");
    testing::write_file(temp.path() / "empty", "");
    testing::write_file(temp.path() / "large", large);
    fs::create_directories(temp.path() / "folder");
    struct Case {
        std::string path;
        size_t limit;
        Result<std::string> expected;
    };
    const Case cases[] = {
        {utf8_of(temp.path() / "small"), 3, std::string("abc")},
        {utf8_of(temp.path() / "small"), 2, fail(platform::kFileTooLarge)},
        {utf8_of(temp.path() / "empty"), 0, std::string()},
        {utf8_of(temp.path() / "large"), large.size(), large},
        {utf8_of(temp.path() / "large"), large.size() - 1, fail(platform::kFileTooLarge)},
        {utf8_of(temp.path() / "missing"), 10, fail(platform::os_error_text(2))},
        {on_windows() ? "NUL" : "/dev/zero", 10, fail(platform::kNotARegularFile)},
        {utf8_of(temp.path() / "folder"), 10,
         fail(on_windows() ? platform::os_error_text(5) : platform::kNotARegularFile)},
        {utf8_of(temp.path() / "small") + std::string(1, '\0'), 10,
         fail(platform::os_error_text(on_windows() ? 123 : 22))},
    };
    for (const Case& c : cases) {
        const Result<std::string> read = platform::read_regular_file(c.path, c.limit);
        ASSERT_EQ(read.ok(), c.expected.ok()) << c.path << " " << c.limit;
        if (read) {
            EXPECT_EQ(*read, *c.expected) << c.path;
        } else {
            EXPECT_EQ(read.error(), c.expected.error()) << c.path;
        }
    }
}

}  // namespace
}  // namespace pictorn
