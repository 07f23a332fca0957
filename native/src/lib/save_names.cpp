/*
 * Builds time-stamped file names and their numbered variants from the values passed in, without
 * touching the clock or the disk.
 */
#include "lib/save_names.h"

#include <cstdio>

namespace pictorn {

std::string local_time_stamp(const platform::LocalTime& time) {
    char stamp[64];
    // Zero padding makes names sort by time, and leaving out colons keeps them valid on Windows.
    std::snprintf(stamp, sizeof stamp, "%04d-%02d-%02d_%02d%02d%02d", time.year, time.month, time.day,
                  time.hour, time.minute, time.second);
    return stamp;
}

std::string default_file_name(std::string_view format, const platform::LocalTime& time) {
    return "pictorn_" + local_time_stamp(time) + "." + save_format_name(format);
}

std::string numbered_file_name(std::string_view default_name, unsigned long long n) {
    // Splits at the last dot; without one, the whole name is the stem and the number goes at the
    // end.
    size_t dot = default_name.rfind('.');
    std::string_view stem = default_name.substr(0, dot);
    std::string name(stem);
    name += " (" + std::to_string(n) + ")";
    if (dot != std::string_view::npos) name += default_name.substr(dot);
    return name;
}

}  // namespace pictorn
