#pragma once
// The GTK 3 + WebKitGTK 4.1 host.
#include <memory>

#include "host/host.h"

namespace pictorn::host::gtk {

// argv: what a later launch hands to the running instance; GLib never parses it.
std::unique_ptr<Builder> create_builder(int argc, char** argv);

}  // namespace pictorn::host::gtk
