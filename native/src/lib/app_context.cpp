/*
 * Turns the embedded manifest into the context the host starts from: identity, page policy,
 * windows and the scope for opening links. build_app_context does the top level and hands each
 * window entry to read_window and the permission lists to shell_open_scope. The assets and the
 * icon are passed through without being read here.
 */
#include "lib/app_context.h"

#include <nlohmann/json.hpp>

namespace pictorn {

namespace {

using nlohmann::json;

// A key that is absent or has the wrong JSON type leaves the default of WindowOptions in place:
// with "width": "800", a string, the default width stays. A label that ends up empty is an error,
// since windows are looked up by label.
Result<host::WindowOptions> read_window(const json& entry) {
    if (!entry.is_object()) return fail("a window entry is not an object");
    host::WindowOptions options;
    auto text = [&](const char* key, std::string& into) {
        if (entry.contains(key) && entry[key].is_string()) into = entry[key].get<std::string>();
    };
    auto number = [&](const char* key, int& into) {
        // is_number also accepts fractions, which the conversion to int cuts off: 800.5 becomes
        // 800.
        if (entry.contains(key) && entry[key].is_number()) into = entry[key].get<int>();
    };
    auto flag = [&](const char* key, bool& into) {
        if (entry.contains(key) && entry[key].is_boolean()) into = entry[key].get<bool>();
    };
    text("label", options.label);
    text("url", options.url);
    text("title", options.title);
    number("width", options.width);
    number("height", options.height);
    number("minWidth", options.minWidth);
    number("minHeight", options.minHeight);
    flag("resizable", options.resizable);
    flag("visible", options.visible);
    flag("transparent", options.transparent);
    flag("decorations", options.decorations);
    flag("alwaysOnTop", options.alwaysOnTop);
    flag("skipTaskbar", options.skipTaskbar);
    flag("fullscreen", options.fullscreen);
    flag("center", options.center);
    if (options.label.empty()) return fail("a window has no label");
    return options;
}

// Returns the first url found under a "shell:allow-open" permission and ignores later ones;
// without one the result is empty. Permissions written as plain strings are skipped.
std::string shell_open_scope(const json& manifest) {
    if (!manifest.contains("permissions") || !manifest["permissions"].is_array()) return {};
    for (const auto& grant : manifest["permissions"]) {
        if (!grant.is_object() || !grant.contains("permissions") || !grant["permissions"].is_array()) continue;
        for (const auto& permission : grant["permissions"]) {
            // The object test must come first, because value() throws on other JSON types.
            if (!permission.is_object() || permission.value("identifier", "") != "shell:allow-open") continue;
            if (!permission.contains("allow") || !permission["allow"].is_array()) continue;
            for (const auto& allowed : permission["allow"])
                if (allowed.is_object() && allowed.contains("url") && allowed["url"].is_string())
                    return allowed["url"].get<std::string>();
        }
    }
    return {};
}

}  // namespace

Result<host::AppContext> build_app_context(const EmbeddedResources& resources) {
    // With exceptions turned off, malformed text yields a discarded value, which the object check
    // below also catches.
    json manifest = json::parse(resources.manifest, nullptr, false);
    if (!manifest.is_object()) return fail("the embedded manifest is not a JSON object");
    host::AppContext context;
    context.product_name = manifest.value("productName", "");
    context.version = manifest.value("version", "");
    context.identifier = manifest.value("identifier", "");
    if (context.identifier.empty()) return fail("the embedded manifest has no identifier");
    // The empty object lets the lookups below work without an "app" section: no page API and no
    // windows.
    const json app = manifest.value("app", json::object());
    context.global_page_api = app.value("withGlobalApi", false);
    if (app.contains("security") && app["security"].is_object())
        context.csp = app["security"].value("csp", "");
    if (app.contains("windows") && app["windows"].is_array()) {
        for (const auto& entry : app["windows"]) {
            // One unusable entry fails the whole context rather than being left out.
            auto options = read_window(entry);
            if (!options) return fail(options.error());
            context.windows.push_back(std::move(*options));
        }
    }
    context.shell_open_scope = shell_open_scope(manifest);
    context.assets = resources.assets;
    context.window_icon_png = resources.window_icon_png;
    return context;
}

}  // namespace pictorn
