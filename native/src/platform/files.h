#pragma once
// The few file-system and clock services of the save and share flows and of the
// configuration. Paths are UTF-8 texts.
#include <cstddef>
#include <string>
#include <string_view>

#include "result.h"

namespace pictorn::platform {

struct LocalTime {
    int year = 0;
    int month = 0;  // 1..12
    int day = 0;    // 1..31
    int hour = 0;   // 0..23
    int minute = 0;
    int second = 0;
};

// The wall-clock time of the user's time zone (GetLocalTime, localtime_r).
LocalTime local_time_now();

// The user's temporary folder (GetTempPathW, g_get_tmp_dir), without a trailing
// separator unless it is a root.
std::string temp_folder();

// Whether a path text holds U+0000, which no file system name can.
inline bool has_nul(std::string_view text) { return text.find('\0') != std::string_view::npos; }
inline constexpr const char* kFolderPathHasNul = "Folder path cannot contain a NUL character";
// The system's error for a write to such a path, as replace_file gives it
// ("Invalid argument (os error 22)" on POSIX).
std::string nul_path_write_error();

// Anything (file, folder, other) at the path. A path text holding a NUL names
// nothing: these give false and create nothing.
bool path_exists(const std::string& path);
bool is_directory(const std::string& path);
// Creates the folder and its missing parents; true when a folder is there after.
bool create_folders(const std::string& path);

// The whole content of a regular file (links followed) of at most `limit` bytes.
// Anything else (a FIFO, a device, a folder) is refused without being read, so
// the caller can neither block on it nor read it without end; so is a larger file.
Result<std::string> read_regular_file(const std::string& path, size_t limit);
inline constexpr const char* kNotARegularFile = "Not a regular file";
inline constexpr const char* kFileTooLarge = "File too large to read";

}  // namespace pictorn::platform
