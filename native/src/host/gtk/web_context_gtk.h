#pragma once
// The one web context of the program's pages, in place of WebKit's default one.
#include <webkit2/webkit2.h>

namespace pictorn::host::gtk {

// Made on first use (main thread) and kept for the life of the process. Its web
// processes give memory back soon after an idle page has grown, instead of only
// past a gigabyte: a closed 4K capture leaves tens of MB of garbage in the
// overlay's process that nothing would collect while the page idles.
WebKitWebContext* app_web_context();

// A web view of that context for the given content manager. All pages share one
// web process (they share an origin and never run at once in earnest), which
// spares the tens of MB a second process costs while both pages idle.
WebKitWebView* new_app_web_view(WebKitUserContentManager* content);

}  // namespace pictorn::host::gtk
