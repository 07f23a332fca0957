#pragma once
// The pictorn:// scheme: pages answered from the embedded asset store.
#include <string>

#include "host/assets.h"

namespace pictorn::host::gtk {

inline constexpr const char* kScheme = "pictorn";
inline constexpr const char* kOrigin = "pictorn://localhost/";

// What the scheme serves; it must outlive the web context's use of the scheme.
struct AssetScheme {
    const AssetStore* assets = nullptr;
    std::string html_csp;  // Content-Security-Policy of every HTML page; empty: none
};

// Registers the scheme on the pages' web context as secure and CORS-enabled.
// Main thread, once.
void register_asset_scheme(const AssetScheme& scheme);

}  // namespace pictorn::host::gtk
