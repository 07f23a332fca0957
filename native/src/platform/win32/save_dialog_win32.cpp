// Save As through the common item dialog.
#include "platform/win32/save_dialog_win32.h"

#include <shlobj.h>

#include "utf8.h"

namespace pictorn::platform::win32 {
namespace {

// Owns one COM reference and releases it at the end of the scope. `out()` exposes the raw slot
// without releasing what it holds, so fill an instance only once, and do not copy it, since both
// copies would release the same reference.
template <class Interface>
struct Released {
    Interface* pointer = nullptr;
    ~Released() {
        if (pointer) pointer->Release();
    }
    Interface** out() { return &pointer; }
    Interface* operator->() const { return pointer; }
    explicit operator bool() const { return pointer != nullptr; }
};

// COM on this thread for the dialog's lifetime; a thread already in another
// apartment keeps it (the dialog works there too).
class ComScope {
public:
    ComScope() : result_(CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED | COINIT_DISABLE_OLE1DDE)) {}
    ~ComScope() {
        // Every successful CoInitializeEx, S_FALSE included, needs its own CoUninitialize.
        // RPC_E_CHANGED_MODE initialized nothing, so it must not be balanced.
        if (SUCCEEDED(result_)) CoUninitialize();
    }
    bool usable() const { return SUCCEEDED(result_) || result_ == RPC_E_CHANGED_MODE; }

private:
    HRESULT result_;
};

// Takes a window's topmost state away while alive and gives it back after.
class TopmostStepDown {
public:
    explicit TopmostStepDown(HWND window) {
        if (!window || !IsWindow(window)) return;
        if (!(GetWindowLongW(window, GWL_EXSTYLE) & WS_EX_TOPMOST)) return;
        // The window is remembered only if it was topmost and the change succeeded, so the
        // destructor never raises a window that was not topmost before.
        if (SetWindowPos(window, HWND_NOTOPMOST, 0, 0, 0, 0, kKeepPlace)) window_ = window;
    }
    ~TopmostStepDown() {
        // The window may have been destroyed while the dialog was open, hence the second IsWindow.
        if (window_ && IsWindow(window_)) SetWindowPos(window_, HWND_TOPMOST, 0, 0, 0, 0, kKeepPlace);
    }
    TopmostStepDown(const TopmostStepDown&) = delete;
    TopmostStepDown& operator=(const TopmostStepDown&) = delete;

private:
    static constexpr UINT kKeepPlace = SWP_NOMOVE | SWP_NOSIZE | SWP_NOACTIVATE;
    HWND window_ = nullptr;
};

std::wstring wide(const std::string& text) { return utf8::to_utf16<wchar_t>(text); }

void set_start_folder(IFileSaveDialog* dialog, const std::string& folder) {
    if (folder.empty()) return;
    Released<IShellItem> item;
    // A folder that does not exist gives no item; the dialog then starts in its own place.
    if (SUCCEEDED(SHCreateItemFromParsingName(wide(folder).c_str(), nullptr, IID_PPV_ARGS(item.out()))))
        dialog->SetFolder(item.pointer);
}

void set_file_types(IFileSaveDialog* dialog, const std::vector<FileTypeFilter>& filters) {
    if (filters.empty()) return;
    std::vector<std::wstring> names, patterns;
    for (const FileTypeFilter& filter : filters) {
        names.push_back(wide(filter.name));
        patterns.push_back(filter_pattern(filter));
    }
    // The specs only point into `names` and `patterns`, so they are built once both vectors have
    // stopped growing; a pointer taken earlier could dangle after a reallocation.
    std::vector<COMDLG_FILTERSPEC> specs;
    for (size_t i = 0; i < filters.size(); ++i) specs.push_back({names[i].c_str(), patterns[i].c_str()});
    // The index counts from 1, so this selects the first filter.
    if (SUCCEEDED(dialog->SetFileTypes(static_cast<UINT>(specs.size()), specs.data()))) dialog->SetFileTypeIndex(1);
}

std::optional<std::string> chosen_path(IFileSaveDialog* dialog) {
    Released<IShellItem> item;
    if (FAILED(dialog->GetResult(item.out())) || !item) return std::nullopt;
    wchar_t* path = nullptr;
    if (FAILED(item->GetDisplayName(SIGDN_FILESYSPATH, &path)) || !path) return std::nullopt;
    std::optional<std::string> text =
        utf8::from_utf16(std::wstring_view(path), utf8::UnpairedSurrogate::replaced);
    // GetDisplayName allocates the path with the COM allocator and leaves freeing it to the
    // caller, which has to wait until the text is converted.
    CoTaskMemFree(path);
    if (!text || text->empty()) return std::nullopt;
    return text;
}

}  // namespace

std::wstring filter_pattern(const FileTypeFilter& filter) {
    std::wstring pattern;
    for (const std::string& extension : filter.extensions) {
        if (!pattern.empty()) pattern += L';';
        pattern += extension == "*" ? std::wstring(L"*.*") : L"*." + wide(extension);
    }
    // A filter without extensions falls back to any file instead of passing on an empty pattern.
    return pattern.empty() ? L"*.*" : pattern;
}

std::optional<std::string> run_save_dialog(const SaveDialogRequest& request) {
    // Declared before `dialog` so that it is destroyed after it: the interface must be released
    // while COM is still initialized.
    ComScope com;
    if (!com.usable()) return std::nullopt;
    Released<IFileSaveDialog> dialog;
    if (FAILED(CoCreateInstance(CLSID_FileSaveDialog, nullptr, CLSCTX_INPROC_SERVER, IID_PPV_ARGS(dialog.out()))))
        return std::nullopt;

    // The flags are added to the dialog's own defaults. FOS_FORCEFILESYSTEM limits the choice to
    // file system items, which chosen_path needs to obtain a path.
    FILEOPENDIALOGOPTIONS options = 0;
    dialog->GetOptions(&options);
    dialog->SetOptions(options | FOS_OVERWRITEPROMPT | FOS_FORCEFILESYSTEM | FOS_PATHMUSTEXIST);
    dialog->SetTitle(wide(request.title).c_str());
    set_file_types(dialog.pointer, request.filters);
    set_start_folder(dialog.pointer, request.start_folder);
    if (!request.file_name.empty()) dialog->SetFileName(wide(request.file_name).c_str());

    DWORD cookie = 0;
    // The cookie is valid only after a successful Advise, so the result decides whether Unadvise
    // is called.
    const bool advised = request.events && SUCCEEDED(dialog->Advise(request.events, &cookie));
    std::optional<std::string> answer;
    {
        // The inner scope gives the window its topmost state back once the dialog has closed and
        // the path is read, before the events are disconnected.
        TopmostStepDown step_down(request.topmost_window);
        // A cancel comes back as HRESULT_FROM_WIN32(ERROR_CANCELLED).
        if (SUCCEEDED(dialog->Show(nullptr))) answer = chosen_path(dialog.pointer);
    }
    if (advised) dialog->Unadvise(cookie);
    return answer;
}

}  // namespace pictorn::platform::win32
