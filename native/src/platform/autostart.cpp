/*
 * Turns one flag into writing or removing the login start entry; a failed write becomes a
 * diagnostic line and the caller continues.
 */
#include "platform/autostart.h"

#include <iostream>

namespace pictorn::platform {

void sync_autostart(bool enabled, std::ostream& err) {
    if (!enabled) {
        remove_autostart_entry();
        return;
    }
    auto written = write_autostart_entry();
    if (!written) err << kAutostartErrorLine << written.error() << '\n' << std::flush;
}

void sync_autostart(bool enabled) { sync_autostart(enabled, std::cerr); }

}  // namespace pictorn::platform
