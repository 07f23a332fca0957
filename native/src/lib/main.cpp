// The pictorn program: the GTK host, the embedded pages and manifest, and start-up.
#include <iostream>
#include <string>
#include <vector>

#include "host/gtk/gtk_host.h"
#include "lib/startup.h"
#include "platform/dpi_awareness.h"
#include "platform/memory.h"

namespace pictorn::generated {
host::AssetStore app_assets();
std::string_view app_manifest();
std::string_view app_window_icon();
}  // namespace pictorn::generated

int main(int argc, char** argv) {
    pictorn::platform::declare_dpi_awareness();
    pictorn::platform::return_large_blocks_when_freed();
    std::vector<std::string> args(argv, argv + argc);
    auto builder = pictorn::host::gtk::create_builder(argc, argv);
    pictorn::EmbeddedResources resources{pictorn::generated::app_manifest(), pictorn::generated::app_assets(),
                                         pictorn::generated::app_window_icon()};
    return pictorn::run(*builder, resources, std::move(args), std::cerr);
}
