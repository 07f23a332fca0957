/*
 * Sets a variable through the wide-character API and checks that read_env returns it as UTF-8, or
 * nothing when the UTF-16 is malformed.
 */
#include <gtest/gtest.h>

#include <windows.h>

#include "platform/environment.h"

namespace pictorn {
namespace {

TEST(PlatformEnvironmentWin32, ReadsUtf16AndRefusesUnpairedSurrogates) {
    struct Case {
        std::wstring value;
        std::optional<std::string> read;
    };
    // The pair D83D DCF7 is one character and becomes four UTF-8 bytes; either half alone is
    // refused. The 300-character value must arrive uncut.
    const Case cases[] = {
        {L"", std::string()},
        {L"C:\\Users\\J\u00fcrgen", std::string("C:\\Users\\J\xC3\xBCrgen")},
        {std::wstring(L"C:\\") + wchar_t(0xD83D) + wchar_t(0xDCF7), std::string("C:\\\xF0\x9F\x93\xB7")},
        {std::wstring(L"C:\\") + wchar_t(0xD83D) + L"x", std::nullopt},
        {std::wstring(L"C:\\") + wchar_t(0xDCF7), std::nullopt},
        {std::wstring(300, L'a'), std::string(300, 'a')},
    };
    for (const Case& c : cases) {
        ASSERT_TRUE(SetEnvironmentVariableW(L"PICTORN_TEST_VARIABLE", c.value.c_str()));
        EXPECT_EQ(platform::read_env("PICTORN_TEST_VARIABLE"), c.read);
    }
    // A null value deletes the variable, whereas an empty string would leave it set.
    SetEnvironmentVariableW(L"PICTORN_TEST_VARIABLE", nullptr);
    EXPECT_EQ(platform::read_env("PICTORN_TEST_VARIABLE"), std::nullopt);
}

}  // namespace
}  // namespace pictorn
