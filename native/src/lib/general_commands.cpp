#include "lib/general_commands.h"

#include "config/config_manager.h"
#include "platform/files.h"
#include "platform/path_rules.h"
#include "shortcuts/unicode_text.h"

namespace pictorn {

Result<AppConfig> update_config(ConfigManager& config, nlohmann::json partial, const GeneralServices& services) {
    Result<AppConfig> updated = config.update(std::move(partial));
    if (!updated) return updated;
    services.sync_autostart(updated->general.startWithWindows);
    return updated;
}

Result<AppConfig> reset_config(ConfigManager& config, const GeneralServices& services) {
    Result<AppConfig> defaults = config.reset();
    if (!defaults) return defaults;
    services.sync_autostart(defaults->general.startWithWindows);
    services.refresh_shortcuts(defaults->hotkeys);
    return defaults;
}

Result<std::optional<std::string>> select_save_folder(host::App& app, ConfigManager& config) {
    const AppConfig current = config.get();
    host::FolderDialogOptions dialog;
    dialog.title = kSelectFolderTitle;
    // A stored folder with a NUL names nothing: the dialog then opens at its own place,
    // so that choosing a folder can mend the setting.
    if (!platform::has_nul(current.save.desktopFolder) && platform::path_exists(current.save.desktopFolder))
        dialog.start_folder = current.save.desktopFolder;
    std::optional<std::string> folder = app.pick_folder_dialog(dialog);
    if (!folder) return std::optional<std::string>();
    Result<AppConfig> updated = config.update({{"save", {{"desktopFolder", *folder}}}});
    if (!updated) return fail(updated.error());
    return folder;
}

void open_desktop_folder(ConfigManager& config, const GeneralServices& services) {
    const std::string folder = config.get().save.desktopFolder;
    if (platform::has_nul(folder)) {
        services.warn(std::string("[Folders] Warning: Failed to open the desktop folder: ") + platform::kFolderPathHasNul);
        return;
    }
    if (!folder.empty()) (void)platform::create_folders(folder);
    // Only a folder, and only as a path: stored text that reads as an address or
    // names a program must not reach its handler.
    if (platform::is_directory(folder)) (void)services.open_local_path(folder);
}

Result<void> open_folder(std::string_view folder_path, const GeneralServices& services) {
    const std::string path(unicode::trim_white_space(folder_path));
    if (path.empty()) return fail("Folder path cannot be empty");
    if (platform::has_nul(path)) return fail(platform::kFolderPathHasNul);
    if (!platform::is_absolute_path(path, services.rules)) return fail("Folder path must be an absolute path");
    (void)platform::create_folders(path);
    if (!platform::is_directory(path)) return fail("Specified path is not a valid directory");
    (void)services.open_local_path(path);
    return {};
}

Result<bool> open_url(std::string_view url, const GeneralServices& services) {
    const std::string trimmed(unicode::trim_white_space(url));
    if (!trimmed.starts_with("https://") && !trimmed.starts_with("http://")) return fail(kOnlyHttpUrls);
    return services.open_path(trimmed);
}

std::string system_info_json() { return R"({"version":"1.0.0","platform":"win32","arch":"x86_64"})"; }

}  // namespace pictorn
