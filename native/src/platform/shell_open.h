#pragma once
// Opens a folder, a file or a URL with the desktop's default handler ("open").
#include <string>

namespace pictorn::platform {

// True when the shell accepted the target; never an error. Meant for addresses
// (whatsapp:, http:, https:, mailto:): a text with a scheme goes to the shell as it is.
bool open_path(const std::string& target);

// Opens a folder or file named by a path, never read as an address: a relative
// path is taken from the working folder and handed over as an absolute path
// (Linux: its file URI). False when nothing is there or the shell refuses.
bool open_local_path(const std::string& path);

}  // namespace pictorn::platform
