// The Run value under Wine: data, type and size, overwrite, deletion, and the one
// error line when the Run key cannot be opened.
#include <windows.h>

#include <gtest/gtest.h>

#include <sstream>
#include <string>

#include "platform/autostart.h"

namespace {

const wchar_t* kRun = L"Software\\Microsoft\\Windows\\CurrentVersion\\Run";

struct Stored {
    bool present = false;
    DWORD type = 0;
    DWORD size = 0;
    std::wstring data;
};

Stored read_value() {
    Stored stored;
    HKEY key = nullptr;
    if (RegOpenKeyExW(HKEY_CURRENT_USER, kRun, 0, KEY_READ, &key) != ERROR_SUCCESS) return stored;
    wchar_t buffer[4096] = {};
    DWORD size = sizeof buffer;
    if (RegQueryValueExW(key, L"pictorn", nullptr, &stored.type, reinterpret_cast<BYTE*>(buffer), &size) ==
        ERROR_SUCCESS) {
        stored.present = true;
        stored.size = size;
        stored.data = buffer;
    }
    RegCloseKey(key);
    return stored;
}

void write_value(const std::wstring& data) {
    HKEY key = nullptr;
    ASSERT_EQ(RegCreateKeyExW(HKEY_CURRENT_USER, kRun, 0, nullptr, 0, KEY_WRITE, nullptr, &key, nullptr),
              ERROR_SUCCESS);
    RegSetValueExW(key, L"pictorn", 0, REG_SZ, reinterpret_cast<const BYTE*>(data.c_str()),
                   static_cast<DWORD>((data.size() + 1) * sizeof(wchar_t)));
    RegCloseKey(key);
}

std::wstring own_path() {
    wchar_t path[MAX_PATH];
    DWORD length = GetModuleFileNameW(nullptr, path, MAX_PATH);
    return std::wstring(path, length);
}

class RunValue : public ::testing::Test {
protected:
    void SetUp() override {
        HKEY key = nullptr;
        ASSERT_EQ(RegCreateKeyExW(HKEY_CURRENT_USER, kRun, 0, nullptr, 0, KEY_WRITE, nullptr, &key, nullptr),
                  ERROR_SUCCESS);
        RegDeleteValueW(key, L"pictorn");
        RegCloseKey(key);
    }
};

TEST_F(RunValue, EnabledWritesQuotedPathWithSilentFlag) {
    write_value(L"C:\\old\\pictorn.exe");
    std::ostringstream err;
    pictorn::platform::sync_autostart(true, err);
    EXPECT_EQ(err.str(), "");
    Stored stored = read_value();
    ASSERT_TRUE(stored.present);
    EXPECT_EQ(stored.type, static_cast<DWORD>(REG_SZ));
    std::wstring expected = L"\"" + own_path() + L"\" --silent";
    EXPECT_EQ(stored.data, expected);
    EXPECT_EQ(stored.size, (expected.size() + 1) * 2);
}

TEST_F(RunValue, DisabledDeletesTheValueAndSaysNothingWhenItIsAbsent) {
    std::ostringstream err;
    pictorn::platform::sync_autostart(true, err);
    ASSERT_TRUE(read_value().present);
    pictorn::platform::sync_autostart(false, err);
    EXPECT_FALSE(read_value().present);
    pictorn::platform::sync_autostart(false, err);
    EXPECT_FALSE(read_value().present);
    EXPECT_EQ(err.str(), "");
}

TEST_F(RunValue, MissingRunKeyGivesOneLineWhenEnablingAndNothingWhenDisabling) {
    ASSERT_EQ(RegDeleteTreeW(HKEY_CURRENT_USER, kRun), ERROR_SUCCESS);
    std::ostringstream enabling;
    pictorn::platform::sync_autostart(true, enabling);
    std::ostringstream disabling;
    pictorn::platform::sync_autostart(false, disabling);

    HKEY key = nullptr;
    RegCreateKeyExW(HKEY_CURRENT_USER, kRun, 0, nullptr, 0, KEY_WRITE, nullptr, &key, nullptr);
    if (key) RegCloseKey(key);

    std::string line = enabling.str();
    const std::string prefix =
        "[Startup] Error synchronizing Windows startup setting: Failed to open Run registry key: ";
    EXPECT_EQ(line.rfind(prefix, 0), 0u) << line;
    const std::string suffix = " (os error 2)\n";
    ASSERT_GE(line.size(), prefix.size() + suffix.size()) << line;
    EXPECT_EQ(line.substr(line.size() - suffix.size()), suffix) << line;
    EXPECT_EQ(line.find('\n'), line.size() - 1) << line;
    EXPECT_EQ(disabling.str(), "");
}

}  // namespace
