#include "lib/startup.h"

namespace pictorn {

// Two scans, each stopping at its first match; repeats change nothing.
CommandLine read_command_line(const std::vector<std::string>& args) {
    CommandLine flags;
    for (const auto& arg : args) {
        if (arg == "--silent") {
            flags.silent = true;
            break;
        }
    }
    for (const auto& arg : args) {
        if (arg == "--capture") {
            flags.capture = true;
            break;
        }
    }
    return flags;
}

}  // namespace pictorn
