#pragma once
// Opens a folder, a file or a URL with the desktop's default handler ("open").
#include <string>

namespace pictorn::platform {

// True when the shell accepted the target; never an error.
bool open_path(const std::string& target);

}  // namespace pictorn::platform
