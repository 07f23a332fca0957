/*
 * Builds a staging folder below the temporary folder and writes files through replace_file,
 * creating the parent folder first.
 */
#include "platform/staging.h"

#include "platform/file_replace.h"
#include "platform/files.h"
#include "platform/path_rules.h"

namespace pictorn::platform {

// The user's own temporary folder is private to the user already.
Result<std::string> staging_folder(std::string_view subfolder) {
    std::string folder = join_path(temp_folder(), "pictorn", PathRules::windows);
    if (!subfolder.empty()) folder = join_path(folder, subfolder, PathRules::windows);
    (void)create_folders(folder);
    return folder;
}

Result<void> write_staged_file(const std::string& path, std::string_view bytes) {
    // A failure here is not reported by itself: if the parent is still missing, replace_file
    // cannot create its temporary and returns that error.
    if (auto parent = path_parent(path, PathRules::windows)) (void)create_folders(*parent);
    return replace_file(path, bytes);
}

}  // namespace pictorn::platform
