#pragma once
// The Save As dialog of Windows: the common item dialog (IFileSaveDialog), modal
// and without owner, run on the calling thread.
#include <windows.h>
#include <shobjidl.h>

#include <optional>
#include <string>
#include <vector>

namespace pictorn::platform::win32 {

struct FileTypeFilter {
    std::string name;                     // "PNG Image (*.png)"
    std::vector<std::string> extensions;  // without the dot; "*" for any file
};

struct SaveDialogRequest {
    std::string title;
    std::string start_folder;  // empty or missing: the dialog's own default place
    std::string file_name;     // proposed name
    std::vector<FileTypeFilter> filters;  // in the order shown; the first is selected
    // A topmost window (the overlay) that would cover the dialog: it loses its
    // always-on-top state while the dialog is open and gets it back afterwards.
    HWND topmost_window = nullptr;
    // Told of the dialog's events while it is open (optional).
    IFileDialogEvents* events = nullptr;
};

// The chosen path as UTF-8 (unpaired surrogates become U+FFFD); nullopt when the
// user cancelled or the dialog could not be shown.
std::optional<std::string> run_save_dialog(const SaveDialogRequest& request);

// The file-type pattern of a filter: "*.jpg;*.jpeg", "*.*" for any file.
std::wstring filter_pattern(const FileTypeFilter& filter);

}  // namespace pictorn::platform::win32
