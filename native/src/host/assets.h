#pragma once
// The embedded asset store: files of the web pages' folder, Brotli-compressed at
// build time, looked up by their path with a leading "/".
#include <cstddef>
#include <string_view>

namespace pictorn::host {

struct EmbeddedFile {
    std::string_view path;  // "/settings/settings.html"
    const unsigned char* data = nullptr;
    std::size_t size = 0;  // compressed size
};

struct AssetStore {
    const EmbeddedFile* files = nullptr;
    std::size_t count = 0;

    const EmbeddedFile* find(std::string_view path) const {
        for (std::size_t i = 0; i < count; ++i)
            if (files[i].path == path) return &files[i];
        return nullptr;
    }
};

}  // namespace pictorn::host
