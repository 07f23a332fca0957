#pragma once
// Save As and folder dialogs (GtkFileChooserDialog), run modally on the main thread.
#include <optional>
#include <string>

#include "host/host.h"

namespace pictorn::host::gtk {

// Callable from any thread; the dialog runs on the main thread and the caller waits.
std::optional<std::string> run_save_dialog(const SaveDialogOptions& options);
std::optional<std::string> run_folder_dialog(const FolderDialogOptions& options);

}  // namespace pictorn::host::gtk
