#pragma once
// Reading the embedded asset store: Brotli-decompressed on request.
#include <optional>
#include <string>
#include <string_view>

#include "host/assets.h"

namespace pictorn::host {

// The file's bytes, or nothing when the store has no such path (or its data is damaged).
std::optional<std::string> read_asset(const AssetStore& store, std::string_view path);

// The store path asked for by a request's URL path: percent escapes decoded,
// "" and "/" meaning "/index.html". Nothing for a path that cannot be decoded
// (a stray "%", a bad escape) or that decodes to text holding a NUL.
std::optional<std::string> asset_path_for_request(std::string_view url_path);

// The MIME type served for a path, chosen by its extension.
std::string mime_type_for(std::string_view path);

}  // namespace pictorn::host
