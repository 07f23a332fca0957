#pragma once
// The private folder where copies handed to other programs (the shared image,
// the copied file path) are staged. Paths are UTF-8 texts.
#include <string>
#include <string_view>

#include "result.h"

namespace pictorn::platform {

// "<base>/pictorn", or its `subfolder` when one is given, created when missing.
// Linux: base is XDG_RUNTIME_DIR, else XDG_CACHE_HOME, else ~/.cache; folders
// are made 0700, and one that is a symbolic link or belongs to another user is
// refused. Windows: base is the user's temporary folder.
Result<std::string> staging_folder(std::string_view subfolder);

// Creates or truncates a file in a staging folder and writes the bytes. Linux:
// mode 0600, and a symbolic link in the file's or the folder's place is never
// followed; another user's entry in the file's place, or a file with other names
// too, is replaced by a new file rather than emptied. Errors are os_error_text
// texts.
Result<void> write_staged_file(const std::string& path, std::string_view bytes);

}  // namespace pictorn::platform
