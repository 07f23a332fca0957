// Reading the generated store, MIME types and the policy text with script hashes.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>

#include "host/asset_reader.h"
#include "host/page_scripts.h"

namespace pictorn::generated {
// Declared by hand, so the signatures must match the generated definitions they link to.
host::AssetStore host_test_pages();
host::AssetStore app_assets();
}

namespace {

using pictorn::host::asset_path_for_request;
using pictorn::host::csp_with_script_sources;
using pictorn::host::mime_type_for;
using pictorn::host::read_asset;

TEST(AssetStore, HoldsEveryFileByLeadingSlashPathAndRoundTrips) {
    auto store = pictorn::generated::host_test_pages();
    // Binary mode keeps line endings untouched, as the comparison is byte for byte.
    std::ifstream in(std::string(PICTORN_TEST_PAGES) + "/api.js", std::ios::binary);
    std::stringstream original;
    original << in.rdbuf();
    auto stored = read_asset(store, "/api.js");
    ASSERT_TRUE(stored.has_value());
    EXPECT_EQ(*stored, original.str());
    // The stored form must be smaller than the file, so the equality above also shows that
    // read_asset restores the original from it.
    EXPECT_LT(store.find("/api.js")->size, original.str().size());
    EXPECT_FALSE(read_asset(store, "api.js").has_value());
    EXPECT_FALSE(read_asset(store, "/nothing.html").has_value());
    EXPECT_TRUE(read_asset(store, "/csp.html").has_value());
}

TEST(AssetStore, ProgramStoreHoldsEveryPageFileAndTheRedirectPage) {
    auto store = pictorn::generated::app_assets();
    size_t files = 0;
    for (const auto& entry : std::filesystem::recursive_directory_iterator(PICTORN_WEB_ROOT)) {
        // Files whose own name starts with a dot are left out; the count below would fail if the
        // store held them.
        if (!entry.is_regular_file() || entry.path().filename().string()[0] == '.') continue;
        ++files;
        std::string path = "/" + std::filesystem::relative(entry.path(), PICTORN_WEB_ROOT).generic_string();
        EXPECT_NE(store.find(path), nullptr) << path;
    }
    // The lookups above find missing files; equal counts also rule out extra entries.
    EXPECT_EQ(store.count, files);
    auto index = read_asset(store, "/index.html");
    ASSERT_TRUE(index.has_value());
    EXPECT_NE(index->find("url=settings/settings.html"), std::string::npos);
}

// A request path names a stored file only when it decodes to text without a NUL;
// anything else is not found rather than the index page.
TEST(AssetStore, RequestPathsDecodeOrNameNothing) {
    // The cases cover an empty path and a bare slash, which mean the index, escapes for a space
    // and for a two-byte UTF-8 letter, an encoded NUL, and escapes that are not hex or are cut
    // short.
    const std::pair<const char*, std::optional<std::string>> cases[] = {
        {"", "/index.html"},
        {"/", "/index.html"},
        {"/settings/settings.html", "/settings/settings.html"},
        {"/a%20b.css", "/a b.css"},
        {"/%C3%A9.js", "/\xc3\xa9.js"},
        {"/settings/settings.html%00", std::nullopt},
        {"/%00", std::nullopt},
        {"%00", std::nullopt},
        {"/a%zz", std::nullopt},
        {"/a%4", std::nullopt},
        {"/a%", std::nullopt},
    };
    for (const auto& [request, expected] : cases) EXPECT_EQ(asset_path_for_request(request), expected) << request;
    auto store = pictorn::generated::app_assets();
    auto asked = asset_path_for_request("/settings/settings.html%00");
    // A lookup that stopped at the NUL would ask for the settings page itself. The && keeps an
    // empty result from being dereferenced.
    EXPECT_FALSE(asked && read_asset(store, *asked));
}

// The extension is matched without regard to case, as "/b/c.JS" shows, and a dot in a folder name
// does not count: "/dir.d/file" falls back to the general binary type.
TEST(AssetStore, MimeTypesByExtension) {
    struct Case {
        const char* path;
        const char* type;
    } cases[] = {
        {"/a.html", "text/html"},      {"/b/c.JS", "text/javascript"}, {"/s.css", "text/css"},
        {"/i.png", "image/png"},       {"/i.svg", "image/svg+xml"},     {"/t.wav", "audio/wav"},
        {"/i.ico", "image/x-icon"},    {"/settings/settings", "application/octet-stream"},
        {"/dir.d/file", "application/octet-stream"},
    };
    for (const auto& c : cases) EXPECT_EQ(mime_type_for(c.path), c.type) << c.path;
}

// The source goes after those already in script-src, before its semicolon. The directive name must
// match whole, so script-src-elem is left alone, and a policy without script-src does not gain
// one.
TEST(PolicyText, AddsSourcesToScriptSrcOnly) {
    struct Case {
        const char* policy;
        const char* expected;
    } cases[] = {
        {"default-src 'self'; script-src 'self'; img-src data:;",
         "default-src 'self'; script-src 'self' 'sha256-x'; img-src data:;"},
        {"script-src 'self'", "script-src 'self' 'sha256-x'"},
        {"default-src 'self'; script-src-elem 'self'", "default-src 'self'; script-src-elem 'self'"},
        {"default-src 'self'", "default-src 'self'"},
    };
    for (const auto& c : cases) EXPECT_EQ(csp_with_script_sources(c.policy, {"'sha256-x'"}), c.expected);
}

// The 32 hash bytes become 44 base64 characters including one "=" of padding, and the single
// quotes are part of the source.
TEST(PolicyText, HashOfScriptIsBase64Sha256) {
    // SHA-256 of the empty text.
    EXPECT_EQ(pictorn::host::script_hash_source(""), "'sha256-47DEQpj8HBSa+/TImW+5JCeuQeRkm5NMpJWZG3hSuFU='");
}

}  // namespace
