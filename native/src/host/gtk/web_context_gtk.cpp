#include "host/gtk/web_context_gtk.h"

namespace pictorn::host::gtk {

namespace {
// A web process above strict x limit collects its garbage and drops its caches
// at the next poll; above conservative x limit it drops caches only. An idle
// page of ours stays below both; one that has just shown a 4K capture does not.
constexpr guint kMemoryLimitMb = 400;
constexpr double kConservativeThreshold = 0.2;
constexpr double kStrictThreshold = 0.3;
constexpr double kPollIntervalS = 5.0;
}  // namespace

WebKitWebContext* app_web_context() {
    static WebKitWebContext* context = [] {
        WebKitMemoryPressureSettings* settings = webkit_memory_pressure_settings_new();
        webkit_memory_pressure_settings_set_memory_limit(settings, kMemoryLimitMb);
        webkit_memory_pressure_settings_set_conservative_threshold(settings, kConservativeThreshold);
        webkit_memory_pressure_settings_set_strict_threshold(settings, kStrictThreshold);
        webkit_memory_pressure_settings_set_poll_interval(settings, kPollIntervalS);
        auto* made = WEBKIT_WEB_CONTEXT(
            g_object_new(WEBKIT_TYPE_WEB_CONTEXT, "memory-pressure-settings", settings, nullptr));
        webkit_memory_pressure_settings_free(settings);
        return made;
    }();
    return context;
}

WebKitWebView* new_app_web_view(WebKitUserContentManager* content) {
    // The newest view still alive leads the next one into its web process.
    static WebKitWebView* lead = nullptr;
    // A related view takes its lead's context; WebKit refuses both at once.
    auto* view = WEBKIT_WEB_VIEW(lead ? g_object_new(WEBKIT_TYPE_WEB_VIEW, "related-view", lead,
                                                     "user-content-manager", content, nullptr)
                                      : g_object_new(WEBKIT_TYPE_WEB_VIEW, "web-context", app_web_context(),
                                                     "user-content-manager", content, nullptr));
    if (lead) g_object_remove_weak_pointer(G_OBJECT(lead), reinterpret_cast<gpointer*>(&lead));
    lead = view;
    g_object_add_weak_pointer(G_OBJECT(lead), reinterpret_cast<gpointer*>(&lead));
    return view;
}

}  // namespace pictorn::host::gtk
