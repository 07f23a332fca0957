#pragma once
// Reading the embedded asset store: Brotli-decompressed on request.
#include <optional>
#include <string>
#include <string_view>

#include "host/assets.h"

namespace pictorn::host {

// The file's bytes, or nothing when the store has no such path (or its data is damaged).
std::optional<std::string> read_asset(const AssetStore& store, std::string_view path);

// The MIME type served for a path, chosen by its extension.
std::string mime_type_for(std::string_view path);

}  // namespace pictorn::host
