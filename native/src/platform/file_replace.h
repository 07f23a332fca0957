#pragma once
// Replacing a file's whole content so that readers see either the old or the
// new text, never a part: the bytes go to a temporary file in the same folder,
// which then takes the target's place.
#include <optional>
#include <string>
#include <string_view>

#include "result.h"

namespace pictorn::platform {

// `path` is UTF-8. A symbolic link stays: the file it names is replaced. A link
// is followed only where an open would follow it with the kernel's protected
// links rule on (in a folder that is sticky and writable by all, only this
// user's links and those of the folder's owner); any other is refused with
// "Permission denied". A target that exists but could not be written in place
// (read-only file, folder) is refused with the error an in-place write would
// report. A regular file keeps its owner and permission bits. Where a
// replacement is not possible (a device, a FIFO, a folder that refuses new
// files, another user's file) the target is written in place instead, created
// or truncated. Errors are os_error_text
// texts; a failed replacement leaves the target untouched.
//
// The temporary is ".pictorn-<pid>-<6 letters>.tmp" in the target's folder;
// such files left behind by a process that no longer runs are removed at the
// next replacement in that folder.
Result<void> replace_file(const std::string& path, std::string_view bytes);

// The process id named by one of those temporaries' file names; nullopt for
// any other name.
std::optional<unsigned long> replacement_temporary_owner(std::string_view name);

// ".pictorn-<pid>-<letters>.tmp"; `letters` are six of [A-Za-z0-9].
std::string replacement_temporary_name(unsigned long pid, std::string_view letters);

// The same with six letters drawn at random, for a fresh temporary.
std::string random_replacement_temporary_name(unsigned long pid);

}  // namespace pictorn::platform
