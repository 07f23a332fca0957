#pragma once
// The GTK 3 + WebKitGTK 4.1 host.
#include <memory>

#include "host/host.h"

namespace pictorn::host::gtk {

// argv goes to GApplication, which hands it to the running instance on a later launch.
std::unique_ptr<Builder> create_builder(int argc, char** argv);

}  // namespace pictorn::host::gtk
