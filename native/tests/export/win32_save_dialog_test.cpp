// The Win32 Save As dialog under Wine, driven through its own events: once it
// shows its folder the test reads what it shows, then types a name and presses
// Save, or presses Cancel, by posting the button's command to the dialog. The
// title is read when Save is pressed (the dialog sets it after its first folder).
#include <gtest/gtest.h>

#include <windows.h>
#include <shobjidl.h>

#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "platform/win32/save_dialog_win32.h"
#include "utf8.h"

namespace {

namespace win32 = pictorn::platform::win32;

// The result is dereferenced without a check, so this relies on the `replaced` mode yielding a
// value for text with unpaired surrogates too.
std::string narrow(const std::wstring& text) {
    return *pictorn::utf8::from_utf16(std::wstring_view(text), pictorn::utf8::UnpairedSurrogate::replaced);
}

// What the dialog showed when it first reached its folder.
struct Shown {
    std::string folder;
    std::string file_name;
    std::vector<std::string> file_types;  // the entries of the file-type list
    // Starts as true so that a test expecting false passes only if the driver really read a
    // cleared style.
    bool overlay_topmost = true;
};

// Gives null when the dialog does not offer IOleWindow. Only the interface reference is released
// here; the window stays the dialog's own.
HWND dialog_window(IFileDialog* dialog) {
    IOleWindow* ole = nullptr;
    HWND window = nullptr;
    if (SUCCEEDED(dialog->QueryInterface(IID_PPV_ARGS(&ole)))) {
        ole->GetWindow(&window);
        ole->Release();
    }
    return window;
}

// Recognises the file-type list by content, not by control id: the first combo box below `parent`
// that holds `entry` wins, and its items come back in list order. The result is empty when no
// combo box holds it.
std::vector<std::string> combo_holding(HWND parent, const std::string& entry) {
    // The callback captures nothing, so that it converts to a plain function pointer; its state
    // travels through the LPARAM instead. This local outlives its use because EnumChildWindows
    // returns only after the last callback.
    struct Search {
        std::wstring entry;
        std::vector<std::string> found;
    } search{pictorn::utf8::to_utf16<wchar_t>(entry), {}};
    EnumChildWindows(
        parent,
        [](HWND child, LPARAM context) -> BOOL {
            auto& s = *reinterpret_cast<Search*>(context);
            wchar_t cls[32] = {};
            GetClassNameW(child, cls, 32);
            if (lstrcmpiW(cls, L"ComboBox") != 0) return TRUE;
            // A start index of -1 searches the whole list from its first item. The match covers
            // the full text but ignores case.
            if (SendMessageW(child, CB_FINDSTRINGEXACT, static_cast<WPARAM>(-1),
                             reinterpret_cast<LPARAM>(s.entry.c_str())) == CB_ERR)
                return TRUE;
            const LRESULT count = SendMessageW(child, CB_GETCOUNT, 0, 0);
            for (LRESULT i = 0; i < count; ++i) {
                // The length excludes the terminating null, yet CB_GETLBTEXT writes one. It lands
                // in the slot std::wstring keeps behind its last character: "PNG Image (*.png)"
                // gives a string of 17, and the 18th character written is the null.
                std::wstring text(static_cast<size_t>(SendMessageW(child, CB_GETLBTEXTLEN, i, 0)), L'\0');
                SendMessageW(child, CB_GETLBTEXT, i, reinterpret_cast<LPARAM>(text.data()));
                s.found.push_back(narrow(text));
            }
            // Stops the enumeration, so a second combo box with the same entry cannot add its
            // items to the list.
            return FALSE;
        },
        reinterpret_cast<LPARAM>(&search));
    return search.found;
}

// Reads the dialog on its first folder change, then lets `answer` close it.
class Driver : public IFileDialogEvents {
public:
    Driver(HWND overlay, std::function<void(IFileDialog*, HWND)> answer)
        : overlay_(overlay), answer_(std::move(answer)) {}

    // Also serves as the flag that the dialog was already read and answered; later folder changes
    // return at once.
    std::optional<Shown> shown;
    std::optional<std::string> title_at_save;

    // Everything is read before the answer runs, because the answer may change the file name and
    // starts closing the dialog.
    HRESULT STDMETHODCALLTYPE OnFolderChange(IFileDialog* dialog) override {
        if (shown) return S_OK;
        Shown seen;
        const HWND window = dialog_window(dialog);
        IShellItem* folder = nullptr;
        if (SUCCEEDED(dialog->GetFolder(&folder))) {
            wchar_t* path = nullptr;
            // Fails for a folder that has no file system path, and `folder` then stays empty. On
            // success the string belongs to the caller and is freed with CoTaskMemFree.
            if (SUCCEEDED(folder->GetDisplayName(SIGDN_FILESYSPATH, &path))) {
                seen.folder = narrow(path);
                CoTaskMemFree(path);
            }
            folder->Release();
        }
        wchar_t* name = nullptr;
        if (SUCCEEDED(dialog->GetFileName(&name)) && name) {
            seen.file_name = narrow(name);
            CoTaskMemFree(name);
        }
        seen.file_types = combo_holding(window, "All Files (*.*)");
        seen.overlay_topmost = (GetWindowLongW(overlay_, GWL_EXSTYLE) & WS_EX_TOPMOST) != 0;
        // Set before the answer is called, so a folder change raised from within the answer does
        // not answer a second time.
        shown = seen;
        answer_(dialog, window);
        return S_OK;
    }

    HRESULT STDMETHODCALLTYPE QueryInterface(REFIID id, void** out) override {
        // Hands out the pointer without counting a reference, in line with AddRef and Release,
        // whose results are constant. The driver therefore has to outlive the dialog's run.
        if (id == IID_IUnknown || id == IID_IFileDialogEvents) {
            *out = static_cast<IFileDialogEvents*>(this);
            return S_OK;
        }
        *out = nullptr;
        return E_NOINTERFACE;
    }
    ULONG STDMETHODCALLTYPE AddRef() override { return 2; }  // lives on the test's stack
    ULONG STDMETHODCALLTYPE Release() override { return 1; }
    // Called when Save is pressed, while the window still exists. S_OK lets the dialog accept the
    // name and close; after Cancel `title_at_save` stays empty.
    HRESULT STDMETHODCALLTYPE OnFileOk(IFileDialog* dialog) override {
        wchar_t title[256] = {};
        GetWindowTextW(dialog_window(dialog), title, 256);
        title_at_save = narrow(title);
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE OnFolderChanging(IFileDialog*, IShellItem*) override { return S_OK; }
    HRESULT STDMETHODCALLTYPE OnSelectionChange(IFileDialog*) override { return S_OK; }
    HRESULT STDMETHODCALLTYPE OnShareViolation(IFileDialog*, IShellItem*, FDE_SHAREVIOLATION_RESPONSE*) override {
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE OnTypeChange(IFileDialog*) override { return S_OK; }
    HRESULT STDMETHODCALLTYPE OnOverwrite(IFileDialog*, IShellItem*, FDE_OVERWRITE_RESPONSE*) override {
        return S_OK;
    }

private:
    HWND overlay_;
    std::function<void(IFileDialog*, HWND)> answer_;
};

class Win32SaveDialog : public ::testing::Test {
protected:
    void SetUp() override {
        wchar_t temp[MAX_PATH] = {};
        GetTempPathW(MAX_PATH, temp);
        // GetTempPathW ends its path with a backslash, so the folder name is appended directly.
        folder_ = std::wstring(temp) + L"pictorn-save-dialog";
        // The result is ignored because a folder left by an earlier run serves as well.
        CreateDirectoryW(folder_.c_str(), nullptr);
        // STATIC is a system class, so the overlay needs no class registration or window procedure
        // of its own.
        overlay_ = CreateWindowExW(WS_EX_TOPMOST | WS_EX_TOOLWINDOW, L"STATIC", L"pictorn Overlay",
                                   WS_POPUP | WS_VISIBLE, 0, 0, 200, 150, nullptr, nullptr, nullptr, nullptr);
        ASSERT_NE(overlay_, nullptr);
        // The tests check that the topmost style goes away and comes back, which means something
        // only if it was there at the start.
        ASSERT_TRUE(topmost());
    }
    void TearDown() override {
        DestroyWindow(overlay_);
        // RemoveDirectoryW removes only an empty folder, so the file has to go first if it exists.
        DeleteFileW((folder_ + L"\\shot.jpg").c_str());
        RemoveDirectoryW(folder_.c_str());
    }

    bool topmost() const { return (GetWindowLongW(overlay_, GWL_EXSTYLE) & WS_EX_TOPMOST) != 0; }

    win32::SaveDialogRequest request(IFileDialogEvents* events) const {
        win32::SaveDialogRequest r;
        r.title = "pictorn \u2014 Save Screenshot";
        r.start_folder = narrow(folder_);
        r.file_name = "pictorn_2026-03-07_090503.jpg";
        r.filters = {{"JPEG Image (*.jpg, *.jpeg)", {"jpg", "jpeg"}},
                     {"PNG Image (*.png)", {"png"}},
                     {"WebP Image (*.webp)", {"webp"}},
                     {"All Files (*.*)", {"*"}}};
        r.topmost_window = overlay_;
        r.events = events;
        return r;
    }

    std::wstring folder_;
    HWND overlay_ = nullptr;
};

TEST_F(Win32SaveDialog, ShowsTheRequestAndReturnsTheTypedName) {
    Driver driver(overlay_, [](IFileDialog* dialog, HWND window) {
        dialog->SetFileName(L"shot.jpg");
        // Posted rather than sent: this runs inside the dialog's own event callback, and the
        // command should be handled after that callback has returned. The low word carries the
        // button's id and the high word the notification code.
        PostMessageW(window, WM_COMMAND, MAKEWPARAM(IDOK, BN_CLICKED), 0);
    });
    // Blocks until the dialog has closed, so the driver's fields are final from here on.
    const std::optional<std::string> answer = win32::run_save_dialog(request(&driver));

    // Stops the test here, since the checks below dereference `shown`.
    ASSERT_TRUE(driver.shown.has_value()) << "the dialog never reached its folder";
    EXPECT_EQ(driver.shown->folder, narrow(folder_));
    EXPECT_EQ(driver.shown->file_name, "pictorn_2026-03-07_090503.jpg");
    EXPECT_EQ(driver.shown->file_types, (std::vector<std::string>{"JPEG Image (*.jpg, *.jpeg)", "PNG Image (*.png)",
                                                                   "WebP Image (*.webp)", "All Files (*.*)"}));
    EXPECT_FALSE(driver.shown->overlay_topmost) << "the overlay would cover the dialog";
    EXPECT_TRUE(topmost()) << "the overlay is on top again";
    EXPECT_EQ(driver.title_at_save, "pictorn \u2014 Save Screenshot");
    EXPECT_EQ(answer, narrow(folder_) + "\\shot.jpg");
}

TEST_F(Win32SaveDialog, CancelGivesNoPathAndTheOverlayBackOnTop) {
    Driver driver(overlay_, [](IFileDialog*, HWND window) {
        PostMessageW(window, WM_COMMAND, MAKEWPARAM(IDCANCEL, BN_CLICKED), 0);
    });
    const std::optional<std::string> answer = win32::run_save_dialog(request(&driver));
    ASSERT_TRUE(driver.shown.has_value());
    EXPECT_FALSE(driver.shown->overlay_topmost);
    // Cancelling must give no value at all, which differs from an empty path.
    EXPECT_EQ(answer, std::nullopt);
    EXPECT_TRUE(topmost());
}

// Each extension becomes "*." plus its text, joined by semicolons. The wildcard "*" thus gives
// "*.*", and an empty list gives the same, so such a filter matches everything.
TEST(Win32SaveDialogFilters, PatternsOfTheExtensions) {
    EXPECT_EQ(win32::filter_pattern({"JPEG", {"jpg", "jpeg"}}), L"*.jpg;*.jpeg");
    EXPECT_EQ(win32::filter_pattern({"All Files (*.*)", {"*"}}), L"*.*");
    EXPECT_EQ(win32::filter_pattern({"nothing", {}}), L"*.*");
}

}  // namespace
