#pragma once
// Diagnostics: single lines on the standard error stream, written at once.
#include <cstdio>
#include <string>

namespace pictorn {

inline void warn_on_stderr(const std::string& line) {
    std::fputs((line + "\n").c_str(), stderr);
    std::fflush(stderr);
}

}  // namespace pictorn
