#include "host/gtk/asset_scheme_gtk.h"
#include "host/gtk/web_context_gtk.h"

#include "host/asset_reader.h"

#include <libsoup/soup.h>
#include <webkit2/webkit2.h>

#include <optional>

namespace pictorn::host::gtk {

namespace {

void serve(WebKitURISchemeRequest* request, const AssetScheme& scheme) {
    const char* raw_path = webkit_uri_scheme_request_get_path(request);
    // A path that does not decode names no file: it is not found, never the index page.
    const std::optional<std::string> asked = raw_path ? asset_path_for_request(raw_path) : std::nullopt;
    const std::string path = asked.value_or("");
    auto data = asked ? read_asset(*scheme.assets, path) : std::nullopt;

    SoupMessageHeaders* headers = soup_message_headers_new(SOUP_MESSAGE_HEADERS_RESPONSE);
    std::string type = "text/plain";
    int status = 404;
    std::string body = "Not Found";
    if (data) {
        status = 200;
        type = mime_type_for(path);
        body = std::move(*data);
        // This relies on mime_type_for giving the bare type: with a charset appended the
        // comparison would fail and HTML pages would lose their policy.
        if (type == "text/html" && !scheme.html_csp.empty())
            soup_message_headers_append(headers, "Content-Security-Policy", scheme.html_csp.c_str());
    }
    soup_message_headers_replace(headers, "Content-Type", type.c_str());
    gsize size = body.size();
    // The stream outlives this call while body does not, so it gets its own copy, released through
    // g_free.
    gpointer bytes = g_memdup2(body.data(), size);
    GInputStream* stream = g_memory_input_stream_new_from_data(bytes, static_cast<gssize>(size), g_free);
    WebKitURISchemeResponse* response = webkit_uri_scheme_response_new(stream, static_cast<gint64>(size));
    webkit_uri_scheme_response_set_status(response, static_cast<guint>(status),
                                          status == 200 ? "OK" : "Not Found");
    webkit_uri_scheme_response_set_content_type(response, type.c_str());
    webkit_uri_scheme_response_set_http_headers(response, headers);
    webkit_uri_scheme_request_finish_with_response(request, response);
    // The response holds its own reference to the stream; these two calls drop the local ones. The
    // headers are not freed here because the response took them over.
    g_object_unref(response);
    g_object_unref(stream);
}

}  // namespace

void register_asset_scheme(const AssetScheme& scheme) {
    WebKitWebContext* web = app_web_context();
    // WebKit keeps the bare pointer to scheme and hands it back on each request, without a destroy
    // callback; a temporary AssetScheme would leave it dangling.
    webkit_web_context_register_uri_scheme(
        web, kScheme,
        [](WebKitURISchemeRequest* request, gpointer data) {
            serve(request, *static_cast<const AssetScheme*>(data));
        },
        const_cast<AssetScheme*>(&scheme), nullptr);
    WebKitSecurityManager* security = webkit_web_context_get_security_manager(web);
    webkit_security_manager_register_uri_scheme_as_secure(security, kScheme);
    webkit_security_manager_register_uri_scheme_as_cors_enabled(security, kScheme);
}

}  // namespace pictorn::host::gtk
