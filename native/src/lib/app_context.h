#pragma once
// The application context: the embedded manifest, read into what the host builds
// the application from, together with the embedded asset store.
#include <string_view>

#include "host/host.h"
#include "result.h"

namespace pictorn {

struct EmbeddedResources {
    std::string_view manifest;  // app.manifest.json
    host::AssetStore assets;
    std::string_view window_icon_png = {};  // the application icon as PNG
};

Result<host::AppContext> build_app_context(const EmbeddedResources& resources);

}  // namespace pictorn
