// The Win32 side of the export flows under Wine: the clipboard holds CF_DIBV5
// and "PNG" (or Unicode text) as another program reads them, a clipboard held
// open elsewhere is reported, the temporary folder and local time, ShellExecuteW.
#include <gtest/gtest.h>

#include <windows.h>

#include <algorithm>
#include <atomic>
#include <cstring>
#include <thread>
#include <vector>

#include "platform/clipboard.h"
#include "platform/file_replace.h"
#include "platform/files.h"
#include "platform/shell_open.h"
#include "platform/staging.h"
#include "utf8.h"

namespace {

namespace platform = pictorn::platform;

// Reads a format as another program would. The handle belongs to the clipboard, so the bytes are
// copied before it is closed and the handle is not freed. An empty result means the clipboard did
// not open, the format is absent or the memory could not be locked.
std::vector<uint8_t> clipboard_bytes(UINT format) {
    std::vector<uint8_t> bytes;
    if (!OpenClipboard(nullptr)) return bytes;
    if (HANDLE data = GetClipboardData(format)) {
        if (void* locked = GlobalLock(data)) {
            auto* begin = static_cast<const uint8_t*>(locked);
            // GlobalSize may report more than was asked for when the block was allocated, so
            // callers check for a minimum size and compare only the leading bytes.
            bytes.assign(begin, begin + GlobalSize(data));
            GlobalUnlock(data);
        }
    }
    CloseClipboard();
    return bytes;
}

TEST(Win32Clipboard, ImageAsDibV5AndPng) {
    // 2 x 2: red, green / blue, half-transparent white (rows top-down).
    const std::vector<uint8_t> rgba = {255, 0, 0, 255, 0, 255, 0, 255, 0, 0, 255, 255, 255, 255, 255, 128};
    // Only the signature is genuine. The bytes after it are filler, so they can match at the end
    // only if the writer passes the PNG on without decoding it.
    const std::vector<uint8_t> png = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1a, '\n', 7, 7, 7};
    ASSERT_TRUE(platform::write_clipboard_image({2, 2, rgba, png}));

    auto dib = clipboard_bytes(CF_DIBV5);
    // Four pixels of four bytes follow the header, which makes 16 bytes.
    ASSERT_GE(dib.size(), sizeof(BITMAPV5HEADER) + 16);
    BITMAPV5HEADER header;
    std::memcpy(&header, dib.data(), sizeof header);
    EXPECT_EQ(header.bV5Width, 2);
    EXPECT_EQ(header.bV5Height, 2);  // bottom-up
    EXPECT_EQ(header.bV5BitCount, 32);
    EXPECT_EQ(header.bV5Compression, static_cast<DWORD>(BI_BITFIELDS));
    EXPECT_EQ(header.bV5AlphaMask, 0xFF000000u);
    // The rows change places and red and blue are swapped: the first pixel in memory is blue as
    // 255, 0, 0, 255. The half-transparent white keeps 255 in its colours beside an alpha of 128,
    // so colours are not multiplied by alpha.
    const uint8_t* pixels = dib.data() + header.bV5Size;
    // Bottom row first, BGRA.
    EXPECT_EQ(std::vector<uint8_t>(pixels, pixels + 16),
              (std::vector<uint8_t>{255, 0, 0, 255, 255, 255, 255, 128, 0, 0, 255, 255, 0, 255, 0, 255}));

    // Windows gives the same id to every program that registers the same name, so this finds the
    // format the writer registered.
    UINT png_format = RegisterClipboardFormatW(L"PNG");
    auto stored = clipboard_bytes(png_format);
    ASSERT_GE(stored.size(), png.size());
    EXPECT_EQ(std::vector<uint8_t>(stored.begin(), stored.begin() + png.size()), png);
}

TEST(Win32Clipboard, TextReplacesEverything) {
    const std::vector<uint8_t> rgba(4, 0);
    const std::vector<uint8_t> png = {1};
    // Puts an image there first, so that the final check can show that writing text removes the
    // earlier formats.
    ASSERT_TRUE(platform::write_clipboard_image({1, 1, rgba, png}));
    // The two escaped bytes are the UTF-8 form of U+00E4 and have to arrive as one UTF-16 unit.
    const std::string path = "C:\\Temp\\pictorn\\shares\\pictorn_copy_2026-03-07_090503 \xc3\xa4.png";
    ASSERT_TRUE(platform::write_clipboard_text(path));
    auto text = clipboard_bytes(CF_UNICODETEXT);
    // The constructor reads up to the terminating zero, so the text on the clipboard has to
    // include one.
    std::wstring wide(reinterpret_cast<const wchar_t*>(text.data()));
    EXPECT_EQ(wide, L"C:\\Temp\\pictorn\\shares\\pictorn_copy_2026-03-07_090503 \u00e4.png");
    EXPECT_FALSE(IsClipboardFormatAvailable(CF_DIBV5));
}

TEST(Win32Clipboard, HeldOpenByAnotherWindowIsAnError) {
    // Hands control between the threads: 0 while the holder starts, 1 while it has the clipboard
    // open, -1 if it could not open it, and 2 to tell it to let go.
    std::atomic<int> stage{0};
    std::thread holder([&] {
        // A message-only window is never shown but can own the clipboard, and while another window
        // has it open, OpenClipboard fails.
        HWND window = CreateWindowExW(0, L"STATIC", L"holder", 0, 0, 0, 0, 0, HWND_MESSAGE, nullptr, nullptr, nullptr);
        stage = OpenClipboard(window) ? 1 : -1;
        while (stage == 1) Sleep(1);
        CloseClipboard();
        DestroyWindow(window);
    });
    while (stage == 0) Sleep(1);
    ASSERT_EQ(stage, 1);
    const std::vector<uint8_t> rgba(4, 0);
    auto written = platform::write_clipboard_image({1, 1, rgba, rgba});
    // The holder is released and joined before the result is checked. A failed ASSERT returns at
    // once, and destroying a thread that was not joined would end the whole program.
    stage = 2;
    holder.join();
    ASSERT_FALSE(written);
    // rfind with position 0 tests the beginning of the text; what follows it is the system's own
    // message, which depends on its language.
    EXPECT_EQ(written.error().rfind("Failed to open clipboard: ", 0), 0u) << written.error();
}

TEST(Win32Files, TempFolderAndLocalTime) {
    std::string temp = platform::temp_folder();
    ASSERT_FALSE(temp.empty());
    // The callers here put their own backslash in front of a name, so the folder has to come
    // without one.
    EXPECT_NE(temp.back(), '\\');
    EXPECT_TRUE(platform::is_directory(temp)) << temp;

    SYSTEMTIME before{};
    // Read just before the call under test. Only the year is compared with it; month and hour are
    // checked for their range.
    GetLocalTime(&before);
    platform::LocalTime now = platform::local_time_now();
    EXPECT_EQ(now.year, before.wYear);
    EXPECT_GE(now.month, 1);
    EXPECT_LE(now.month, 12);
    EXPECT_LE(now.hour, 23);
}

TEST(Win32Shell, OpenFoldersAndRefuseMissingTargets) {
    EXPECT_FALSE(platform::open_path(platform::temp_folder() + "\\pictorn-does-not-exist\\nothing.txt"));
    EXPECT_TRUE(platform::open_path(platform::temp_folder()));
}

// Names in a fresh folder under the temporary folder.
std::vector<std::string> names_in(const std::string& folder) {
    std::vector<std::string> names;
    WIN32_FIND_DATAW found{};
    HANDLE search = FindFirstFileW(pictorn::utf8::to_utf16<wchar_t>(folder + "\\*").c_str(), &found);
    // A folder that cannot be searched gives an empty list, the same as an empty one.
    if (search == INVALID_HANDLE_VALUE) return names;
    do {
        std::wstring name = found.cFileName;
        if (name != L"." && name != L"..")
            names.push_back(*pictorn::utf8::from_utf16(std::wstring_view(name), pictorn::utf8::UnpairedSurrogate::replaced));
    } while (FindNextFileW(search, &found));
    FindClose(search);
    // The order of a search depends on the file system, so the names are sorted before they are
    // compared.
    std::sort(names.begin(), names.end());
    return names;
}

// The tick count keeps the name apart from folders left by earlier runs, since nothing here
// removes them.
std::string fresh_folder(const char* name) {
    const std::string folder = platform::temp_folder() + "\\" + name + std::to_string(GetTickCount64());
    EXPECT_TRUE(platform::create_folders(folder));
    return folder;
}

// A failed ASSERT leaves only this helper. The test is marked as failed but goes on with its next
// line.
void put(const std::string& path, const std::string& text) { ASSERT_TRUE(platform::replace_file(path, text)); }

// The temporary's name is short and its own; temporaries of ended processes go
// at the next replacement in the folder, this process's stay; attributes stay.
TEST(Win32Replace, TemporariesAttributesAndNul) {
    const std::string folder = fresh_folder("pictorn-replace-");
    // A file name on NTFS may have 255 characters. A temporary that added more than 55 to this
    // name could not be created.
    const std::string long_name(200, 'n');
    put(folder + "\\" + long_name, "first");
    put(folder + "\\" + long_name, "second");
    // Only the target may be left, so the temporaries of both replacements have to be gone.
    EXPECT_EQ(names_in(folder), std::vector<std::string>{long_name});

    const std::string ended = platform::replacement_temporary_name(4000000, "Ended1");
    // Carries the id of this running process, so the sweep has to leave it alone.
    const std::string own = platform::replacement_temporary_name(GetCurrentProcessId(), "Mine01");
    put(folder + "\\" + ended, "t");
    put(folder + "\\" + own, "t");
    // These helper calls are replacements themselves, so the leftover of the ended process has to
    // be gone by the end of this one at the latest.
    put(folder + "\\config.json", "{}");
    EXPECT_EQ(names_in(folder), (std::vector<std::string>{own, "config.json", long_name}));

    const std::wstring hidden = pictorn::utf8::to_utf16<wchar_t>(folder + "\\hidden.txt");
    put(folder + "\\hidden.txt", "old");
    ASSERT_TRUE(SetFileAttributesW(hidden.c_str(), FILE_ATTRIBUTE_HIDDEN));
    // Replacing puts a new file in the old one's place, so the hidden attribute stays only if it
    // is carried over.
    put(folder + "\\hidden.txt", "new");
    EXPECT_TRUE(GetFileAttributesW(hidden.c_str()) & FILE_ATTRIBUTE_HIDDEN);

    // Windows would read the path up to the NUL and create evil.bat, although the whole text ends
    // in .png.
    EXPECT_FALSE(platform::replace_file(folder + "\\evil.bat" + std::string(1, '\0') + ".png", "x"));
    EXPECT_FALSE(platform::path_exists(folder + "\\evil.bat"));
}

TEST(Win32Staging, UserTemporaryFolder) {
    // The folder is asked for by its subfolder alone, so the pictorn folder above it has to be
    // made as well.
    auto folder = platform::staging_folder("shares");
    ASSERT_TRUE(folder) << folder.error();
    EXPECT_EQ(*folder, platform::temp_folder() + "\\pictorn\\shares");
    EXPECT_TRUE(platform::is_directory(*folder));
    ASSERT_TRUE(platform::write_staged_file(*folder + "\\staged.png", "PNG"));
    EXPECT_TRUE(platform::path_exists(*folder + "\\staged.png"));
}

// A folder named by a relative text that reads as an address opens by its full path.
TEST(Win32Shell, LocalPathsOpenByTheirFullPath) {
    EXPECT_TRUE(platform::open_local_path(platform::temp_folder()));
    EXPECT_FALSE(platform::open_local_path("pictorn-no-such-folder"));
    // Cut at the NUL, this would be the temporary folder itself, which the first check opens with
    // success. Only a refusal of the whole text gives false.
    EXPECT_FALSE(platform::open_local_path(platform::temp_folder() + std::string(1, '\0') + "x"));
}

}  // namespace
