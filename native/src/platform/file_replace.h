#pragma once
// Replacing a file's whole content so that readers see either the old or the
// new text, never a part: the bytes go to a temporary file in the same folder,
// which then takes the target's place.
#include <string>
#include <string_view>

#include "result.h"

namespace pictorn::platform {

// `path` is UTF-8. A target that exists but could not be written in place
// (read-only file, folder) is refused with the error an in-place write would
// report. Errors are os_error_text texts; on failure the target is untouched.
Result<void> replace_file(const std::string& path, std::string_view bytes);

}  // namespace pictorn::platform
