// GTK 3 + WebKitGTK 4.1 host: one GtkApplication (single instance over the session
// bus), one web view per window, pages from the embedded asset store under the
// pictorn:// scheme, commands over the reply-capable script message handler.
// The host's own headers come first: X11's macros (None, Status, ...) would
// otherwise reach them.
#include "host/asset_reader.h"
#include "host/gtk/dialogs_gtk.h"
#include "host/gtk/gtk_host.h"
#include "host/gtk/main_thread.h"
#include "host/page_scripts.h"
#include "host/gtk/tray_gtk.h"
#include "platform/shell_open.h"

#include <gdk/gdkx.h>
#include <gtk/gtk.h>
#include <libsoup/soup.h>
#include <webkit2/webkit2.h>

#include <atomic>
#include <cstdlib>
#include <map>
#include <mutex>
#include <regex>
#include <string>
#include <vector>

namespace pictorn::host::gtk {

namespace {

constexpr const char* kScheme = "pictorn";
constexpr const char* kOrigin = "pictorn://localhost/";

using nlohmann::json;

std::string dump_json(const json& value) {
    return value.dump(-1, ' ', false, json::error_handler_t::replace);
}

Error window_gone() { return fail("the window no longer exists"); }

class GtkHostApp;

// One answer to one page call; answered on the main thread, exactly once.
class ReplySlot {
public:
    ReplySlot(WebKitScriptMessageReply* reply, JSCContext* context)
        : reply_(webkit_script_message_reply_ref(reply)),
          context_(JSC_CONTEXT(g_object_ref(context))) {}
    ReplySlot(const ReplySlot&) = delete;
    ReplySlot& operator=(const ReplySlot&) = delete;

    ~ReplySlot() {
        if (!answered_.exchange(true)) {
            send(reply_, context_, R"({"ok":false,"error":"The command ended without an answer"})");
        }
        release(reply_, context_);
    }

    void answer(bool ok, const std::string& value_json) {
        if (answered_.exchange(true)) return;
        std::string text = ok ? R"({"ok":true,"value":)" : R"({"ok":false,"error":)";
        text += value_json;
        text += '}';
        send(reply_, context_, std::move(text));
    }

private:
    static void send(WebKitScriptMessageReply* reply, JSCContext* context, std::string text) {
        auto deliver = [reply, context, text = std::move(text)] {
            JSCValue* value = jsc_value_new_string(context, text.c_str());
            webkit_script_message_reply_return_value(reply, value);
            g_object_unref(value);
        };
        if (on_main_thread()) {
            deliver();
        } else {
            webkit_script_message_reply_ref(reply);
            g_object_ref(context);
            post_to_main(
                [deliver, reply, context] {
                    deliver();
                    release(reply, context);
                },
                [reply, context] { release(reply, context); });
        }
    }

    static void release(WebKitScriptMessageReply* reply, JSCContext* context) {
        if (on_main_thread()) {
            webkit_script_message_reply_unref(reply);
            g_object_unref(context);
        } else {
            post_to_main(
                [reply, context] {
                    webkit_script_message_reply_unref(reply);
                    g_object_unref(context);
                },
                nullptr);
        }
    }

    WebKitScriptMessageReply* reply_;
    JSCContext* context_;
    std::atomic<bool> answered_{false};
};

class GtkHostWindow : public Window, public std::enable_shared_from_this<GtkHostWindow> {
public:
    GtkHostWindow(std::weak_ptr<GtkHostApp> app, WindowOptions options)
        : app_(std::move(app)), options_(std::move(options)) {
        popup_ = !options_.decorations && options_.alwaysOnTop && options_.skipTaskbar;
    }
    ~GtkHostWindow() override {
        GtkWidget* widget = window_;
        if (!widget) return;
        if (on_main_thread()) {
            g_object_unref(widget);
        } else {
            post_to_main([widget] { g_object_unref(widget); }, nullptr);
        }
    }

    // Main thread only.
    void create();
    void deliver_script(const std::string& script);
    void destroy_now() {
        if (!gone_) gtk_widget_destroy(window_);
    }

    const std::string& label() const override { return options_.label; }

    Result<bool> is_visible() override {
        return on_main_call<bool>([](GtkHostWindow& self) -> Result<bool> {
            return static_cast<bool>(gtk_widget_get_visible(self.window_));
        });
    }
    Result<void> show() override {
        return on_main_call<void>([](GtkHostWindow& self) -> Result<void> {
            ++self.hide_serial_;  // a hide still waiting for the page is called off
            gtk_widget_show(self.window_);
            return {};
        });
    }
    Result<void> hide() override {
        return on_main_call<void>([](GtkHostWindow& self) -> Result<void> {
            self.hide_after_page_frames();
            return {};
        });
    }
    Result<void> unminimize() override {
        return on_main_call<void>([](GtkHostWindow& self) -> Result<void> {
            gtk_window_deiconify(GTK_WINDOW(self.window_));
            return {};
        });
    }
    Result<void> set_focus() override {
        return on_main_call<void>([](GtkHostWindow& self) -> Result<void> {
            self.focus();
            return {};
        });
    }
    Result<void> set_always_on_top(bool on_top) override {
        return on_main_call<void>([on_top](GtkHostWindow& self) -> Result<void> {
            gtk_window_set_keep_above(GTK_WINDOW(self.window_), on_top);
            return {};
        });
    }
    void* native_handle() override { return gone_ ? nullptr : window_; }

    Result<void> set_bounds(int32_t x, int32_t y, int32_t width, int32_t height) override {
        return on_main_call<void>([=](GtkHostWindow& self) -> Result<void> {
            if (width <= 0 || height <= 0) return fail("invalid window size");
            int scale = gtk_widget_get_scale_factor(self.window_);
            if (scale < 1) scale = 1;
            GtkWindow* window = GTK_WINDOW(self.window_);
            if (!gtk_window_get_resizable(window))
                gtk_widget_set_size_request(self.window_, width / scale, height / scale);
            gtk_window_move(window, x / scale, y / scale);
            gtk_window_resize(window, width / scale, height / scale);
            return {};
        });
    }

    void set_event_handler(WindowEventHandler handler) override {
        std::lock_guard lock(handler_mutex_);
        handler_ = std::move(handler);
    }

private:
    template <class T, class F>
    Result<T> on_main_call(F work) {
        auto self = shared_from_this();
        return call_on_main<T>([self, work]() -> Result<T> {
            if (self->gone_) return window_gone();
            return work(*self);
        });
    }

    void raise_event(WindowEvent& event) {
        WindowEventHandler handler;
        {
            std::lock_guard lock(handler_mutex_);
            handler = handler_;
        }
        if (handler) handler(event);
    }

    void focus() {
        if (gtk_widget_get_visible(window_)) {
            GdkWindow* gdk_window = gtk_widget_get_window(window_);
            guint32 time = GDK_CURRENT_TIME;
            if (gdk_window && GDK_IS_X11_WINDOW(gdk_window))
                time = gdk_x11_get_server_time(gdk_window);
            if (popup_) {
                take_grab();
                GdkEvent* event = gdk_event_new(GDK_FOCUS_CHANGE);
                event->focus_change.type = GDK_FOCUS_CHANGE;
                event->focus_change.in = TRUE;
                event->focus_change.window =
                    gdk_window ? GDK_WINDOW(g_object_ref(gdk_window)) : nullptr;
                gtk_widget_send_focus_change(window_, event);
                gdk_event_free(event);
            } else {
                gtk_window_present_with_time(GTK_WINDOW(window_), time);
            }
        }
        gtk_widget_grab_focus(GTK_WIDGET(view_));
    }

    // The web view keeps the last frame it painted while its window is hidden and
    // starts the next showing from it; and a key the page leaves unhandled comes
    // back from the web process to GTK, which drops it once the window is
    // unmapped, after which the web view hands the next key press to GTK instead
    // of the page. So a popup is unmapped only after two more page frames:
    // by then its close has painted the emptied page and the web process has
    // answered the input it was handling. A page that does not answer is hidden
    // after kHideWaitMs.
    static constexpr guint kHideWaitMs = 500;
    static constexpr const char* kTwoFrames =
        "await new Promise((done) => requestAnimationFrame(() => requestAnimationFrame(done)));";

    void hide_after_page_frames() {
        const unsigned serial = ++hide_serial_;
        if (!popup_ || !page_ready_ || !gtk_widget_get_visible(window_)) {
            unmap_now();
            return;
        }
        auto later = [this, serial] { return new PendingHide{weak_from_this(), serial}; };
        webkit_web_view_call_async_javascript_function(view_, kTwoFrames, -1, nullptr, nullptr, nullptr, nullptr,
                                                       on_page_frames_done, later());
        g_timeout_add_full(G_PRIORITY_DEFAULT, kHideWaitMs, on_hide_wait_over, later(), PendingHide::release);
    }
    struct PendingHide {
        std::weak_ptr<GtkHostWindow> window;
        unsigned serial;
        static void release(gpointer data) { delete static_cast<PendingHide*>(data); }
        void finish() const {
            auto self = window.lock();
            if (self && !self->gone_ && self->hide_serial_ == serial) self->unmap_now();
        }
    };
    static void on_page_frames_done(GObject* view, GAsyncResult* result, gpointer data) {
        GError* error = nullptr;
        if (JSCValue* value = webkit_web_view_call_async_javascript_function_finish(WEBKIT_WEB_VIEW(view), result, &error))
            g_object_unref(value);
        g_clear_error(&error);
        auto* pending = static_cast<PendingHide*>(data);
        pending->finish();
        PendingHide::release(pending);
    }
    static gboolean on_hide_wait_over(gpointer data) {
        static_cast<PendingHide*>(data)->finish();
        return G_SOURCE_REMOVE;
    }
    void unmap_now() {
        ++hide_serial_;
        release_grab();
        gtk_widget_hide(window_);
    }

    // An override-redirect window gets no keys from a window manager, so it
    // takes the keyboard and pointer while shown.
    void take_grab() {
        if (!popup_ || grabbed_) return;
        GdkWindow* gdk_window = gtk_widget_get_window(window_);
        if (!gdk_window || !gdk_window_is_viewable(gdk_window)) return;
        GdkSeat* seat = gdk_display_get_default_seat(gtk_widget_get_display(window_));
        if (!seat) return;
        grabbed_ = gdk_seat_grab(seat, gdk_window, GDK_SEAT_CAPABILITY_ALL, TRUE, nullptr,
                                 nullptr, nullptr, nullptr) == GDK_GRAB_SUCCESS;
    }
    void release_grab() {
        if (!grabbed_) return;
        grabbed_ = false;
        GdkSeat* seat = gdk_display_get_default_seat(gtk_widget_get_display(window_));
        if (seat) gdk_seat_ungrab(seat);
    }

    static gboolean on_delete(GtkWidget*, GdkEvent*, gpointer data) {
        auto* self = static_cast<GtkHostWindow*>(data);
        WindowEvent event{WindowEvent::Kind::CloseRequested, false};
        self->raise_event(event);
        return event.prevent_close;
    }
    static void on_destroy(GtkWidget*, gpointer data);
    static gboolean on_map(GtkWidget*, GdkEvent*, gpointer data) {
        static_cast<GtkHostWindow*>(data)->take_grab();
        return FALSE;
    }
    static void on_load_changed(WebKitWebView*, WebKitLoadEvent load, gpointer data) {
        auto* self = static_cast<GtkHostWindow*>(data);
        if (load == WEBKIT_LOAD_STARTED) {
            self->page_ready_ = false;
        } else if (load == WEBKIT_LOAD_FINISHED) {
            self->page_ready_ = true;
            auto pending = std::move(self->pending_);
            self->pending_.clear();
            for (const auto& script : pending) self->evaluate(script);
        }
    }
    static gboolean on_decide_policy(WebKitWebView*, WebKitPolicyDecision* decision,
                                     WebKitPolicyDecisionType type, gpointer) {
        if (type != WEBKIT_POLICY_DECISION_TYPE_NAVIGATION_ACTION &&
            type != WEBKIT_POLICY_DECISION_TYPE_NEW_WINDOW_ACTION)
            return FALSE;
        auto* navigation = WEBKIT_NAVIGATION_POLICY_DECISION(decision);
        WebKitNavigationAction* action = webkit_navigation_policy_decision_get_navigation_action(navigation);
        WebKitURIRequest* request = webkit_navigation_action_get_request(action);
        const char* uri = webkit_uri_request_get_uri(request);
        // Pages stay inside the asset store; other addresses open only through the shell.
        if (type == WEBKIT_POLICY_DECISION_TYPE_NAVIGATION_ACTION && uri &&
            g_str_has_prefix(uri, "pictorn:"))
            return FALSE;
        webkit_policy_decision_ignore(decision);
        return TRUE;
    }
    static gboolean on_script_message(WebKitUserContentManager*, JSCValue* value,
                                      WebKitScriptMessageReply* reply, gpointer data);

    void evaluate(const std::string& script) {
        webkit_web_view_evaluate_javascript(view_, script.data(), static_cast<gssize>(script.size()),
                                            nullptr, nullptr, nullptr, nullptr, nullptr);
    }

    std::weak_ptr<GtkHostApp> app_;
    WindowOptions options_;
    bool popup_ = false;
    GtkWidget* window_ = nullptr;
    WebKitWebView* view_ = nullptr;
    std::atomic<bool> gone_{false};
    bool grabbed_ = false;
    unsigned hide_serial_ = 0;  // main thread; each show and hide ends the hides waiting before it
    bool page_ready_ = false;
    std::vector<std::string> pending_;
    std::mutex handler_mutex_;
    WindowEventHandler handler_;
};

class GtkHostApp : public App, public std::enable_shared_from_this<GtkHostApp> {
public:
    GtkHostApp(BuilderConfig config, AppContext context)
        : config_(std::move(config)), context_(std::move(context)) {
        if (!context_.csp.empty())
            csp_html_ = csp_with_script_sources(
                context_.csp, {script_hash_source(page_api_script()),
                               script_hash_source(shell_link_script())});
        if (!context_.shell_open_scope.empty()) {
            try {
                shell_scope_ = std::regex(context_.shell_open_scope, std::regex::ECMAScript);
                has_shell_scope_ = true;
            } catch (const std::regex_error&) {
                has_shell_scope_ = false;
            }
        }
    }

    WindowPtr find_window(std::string_view label) override {
        std::lock_guard lock(mutex_);
        auto found = windows_.find(std::string(label));
        return found == windows_.end() ? nullptr : found->second;
    }

    Result<WindowPtr> build_window(const WindowOptions& options) override {
        auto self = shared_from_this();
        return call_on_main<WindowPtr>([self, options]() -> Result<WindowPtr> {
            return self->create_window(options);
        });
    }

    Result<void> emit(std::string_view event, const json& payload) override {
        std::vector<EventHandler> handlers;
        {
            std::lock_guard lock(mutex_);
            auto found = listeners_.find(std::string(event));
            if (found != listeners_.end()) handlers = found->second;
        }
        for (const auto& handler : handlers) handler(payload);
        return deliver_to_pages(event, dump_json(payload));
    }

    // Pages get the text as written (member order kept, no rebuild of a large
    // payload); native listeners, if any, get it parsed.
    Result<void> emit_json_text(std::string_view event, const std::string& payload_json) override {
        std::vector<EventHandler> handlers;
        {
            std::lock_guard lock(mutex_);
            auto found = listeners_.find(std::string(event));
            if (found != listeners_.end()) handlers = found->second;
        }
        if (!handlers.empty()) {
            json payload = json::parse(payload_json, nullptr, false);
            if (payload.is_discarded()) return fail("event payload is not valid JSON");
            for (const auto& handler : handlers) handler(payload);
        }
        return deliver_to_pages(event, payload_json);
    }

    // Every page gets the event; pages still loading get it once they have loaded.
    Result<void> deliver_to_pages(std::string_view event, const std::string& payload_json) {
        std::string script = "window.__PICTORN_EMIT__&&window.__PICTORN_EMIT__(" +
                             dump_json(json(std::string(event))) + ",";
        script.reserve(script.size() + payload_json.size() + 1);
        script += payload_json;
        script += ")";
        auto self = shared_from_this();
        return call_on_main<void>([self, script = std::move(script)]() -> Result<void> {
            std::vector<std::shared_ptr<GtkHostWindow>> targets;
            {
                std::lock_guard lock(self->mutex_);
                for (auto& [label, window] : self->windows_) targets.push_back(window);
            }
            for (auto& window : targets) window->deliver_script(script);
            return {};
        });
    }

    void listen(std::string event, EventHandler handler) override {
        std::lock_guard lock(mutex_);
        listeners_[std::move(event)].push_back(std::move(handler));
    }

    void exit(int code) override {
        auto self = shared_from_this();
        auto quit = [self, code] {
            self->exit_code_ = code;
            if (self->gapp_) g_application_quit(G_APPLICATION(self->gapp_));
        };
        if (on_main_thread()) {
            quit();
        } else {
            post_to_main(quit, nullptr);
        }
    }

    std::optional<std::string> save_file_dialog(const SaveDialogOptions& options) override {
        return run_save_dialog(options);
    }
    std::optional<std::string> pick_folder_dialog(const FolderDialogOptions& options) override {
        return run_folder_dialog(options);
    }
    Result<void> create_tray(TrayOptions options) override {
        return call_on_main<void>([&options]() -> Result<void> {
            auto icon = create_status_icon(std::move(options));
            if (!icon) return fail(icon.error());
            return {};
        });
    }
    std::optional<RgbaImage> default_window_icon() override {
        auto icon = call_on_main<std::optional<RgbaImage>>(
            []() -> Result<std::optional<RgbaImage>> { return default_window_icon_image(); });
        return icon ? *icon : std::nullopt;
    }

    // --- used by the builder and the windows (main thread) ---

    Result<WindowPtr> create_window(const WindowOptions& options) {
        {
            std::lock_guard lock(mutex_);
            if (windows_.count(options.label))
                return fail("a window labelled " + options.label + " already exists");
        }
        auto window = std::make_shared<GtkHostWindow>(weak_from_this(), options);
        window->create();
        std::lock_guard lock(mutex_);
        windows_[options.label] = window;
        return WindowPtr(window);
    }

    void forget_window(const std::string& label, const GtkHostWindow* window) {
        std::lock_guard lock(mutex_);
        auto found = windows_.find(label);
        if (found != windows_.end() && found->second.get() == window) windows_.erase(found);
    }

    void handle_message(const std::string& window_label, JSCValue* value,
                        WebKitScriptMessageReply* reply) {
        auto slot = std::make_shared<ReplySlot>(reply, jsc_value_get_context(value));
        auto reject_text = [&](const std::string& text) { slot->answer(false, dump_json(json(text))); };

        json message;
        if (jsc_value_is_string(value)) {
            char* text = jsc_value_to_string(value);
            message = json::parse(text, nullptr, false);
            g_free(text);
        }
        if (!message.is_object() || !message.contains("cmd") || !message["cmd"].is_string()) {
            reject_text("invalid command message");
            return;
        }
        Invocation call;
        call.command = message["cmd"].get<std::string>();
        call.window = window_label;
        if (message.contains("bytes") && message["bytes"] == true) {
            call.bytes_payload = true;
            call.args = json::object();
        } else if (message.contains("args") && message["args"].is_object()) {
            call.args = std::move(message["args"]);
        }
        call.resolve = [slot](std::string reply_json) { slot->answer(true, reply_json); };
        call.reject = [slot](std::string error_json) { slot->answer(false, error_json); };

        if (config_.shell_open_plugin && call.command == kShellOpenCommand) {
            shell_open(call);
            return;
        }
        bool known = false;
        try {
            known = config_.commands && config_.commands(*this, call);
        } catch (const std::exception& error) {
            reject_text(error.what());
            return;
        }
        if (!known) reject_text("Command " + call.command + " not found");
    }

    void shell_open(Invocation& call) {
        const json* path = call.args.contains("path") ? &call.args["path"] : nullptr;
        if (!path || !path->is_string()) {
            call.reject(dump_json(json("invalid args `path` for command `open`: expected a string")));
            return;
        }
        std::string target = path->get<std::string>();
        if (!has_shell_scope_ || !std::regex_search(target, shell_scope_)) {
            call.reject(dump_json(json("Not allowed to open " + target)));
            return;
        }
        platform::open_path(target);
        call.resolve("null");
    }

    // The primary instance's own launch: windows from the context, then setup.
    void start() {
        if (started_) return;
        started_ = true;
        g_application_hold(G_APPLICATION(gapp_));
        for (auto options : context_.windows) {
            auto built = create_window(options);
            (void)built;  // a window that cannot be built is simply missing
        }
        if (config_.setup) {
            auto done = config_.setup(*this);
            if (!done) {
                setup_error_ = done.error();
                exit(101);
            }
        }
        set_up_ = true;
    }

    void second_instance(GApplicationCommandLine* command_line) {
        if (!set_up_ || !config_.on_second_instance) return;
        int argc = 0;
        gchar** argv = g_application_command_line_get_arguments(command_line, &argc);
        std::vector<std::string> args(argv, argv + argc);
        g_strfreev(argv);
        const gchar* cwd = g_application_command_line_get_cwd(command_line);
        config_.on_second_instance(*this, std::move(args), cwd ? cwd : "");
    }

    void serve(WebKitURISchemeRequest* request) {
        const char* raw_path = webkit_uri_scheme_request_get_path(request);
        char* decoded = raw_path ? g_uri_unescape_string(raw_path, nullptr) : nullptr;
        std::string path = decoded ? decoded : "";
        g_free(decoded);
        if (path.empty() || path == "/") path = "/index.html";
        auto data = raw_path ? read_asset(context_.assets, path) : std::nullopt;

        SoupMessageHeaders* headers = soup_message_headers_new(SOUP_MESSAGE_HEADERS_RESPONSE);
        std::string type = "text/plain";
        int status = 404;
        std::string body = "Not Found";
        if (data) {
            status = 200;
            type = mime_type_for(path);
            body = std::move(*data);
            if (type == "text/html" && !csp_html_.empty())
                soup_message_headers_append(headers, "Content-Security-Policy", csp_html_.c_str());
        }
        soup_message_headers_replace(headers, "Content-Type", type.c_str());
        gsize size = body.size();
        gpointer bytes = g_memdup2(body.data(), size);
        GInputStream* stream = g_memory_input_stream_new_from_data(bytes, static_cast<gssize>(size), g_free);
        WebKitURISchemeResponse* response = webkit_uri_scheme_response_new(stream, static_cast<gint64>(size));
        webkit_uri_scheme_response_set_status(response, static_cast<guint>(status),
                                              status == 200 ? "OK" : "Not Found");
        webkit_uri_scheme_response_set_content_type(response, type.c_str());
        webkit_uri_scheme_response_set_http_headers(response, headers);
        webkit_uri_scheme_request_finish_with_response(request, response);
        g_object_unref(response);
        g_object_unref(stream);
    }

    void register_scheme() {
        WebKitWebContext* web = webkit_web_context_get_default();
        webkit_web_context_register_uri_scheme(
            web, kScheme,
            [](WebKitURISchemeRequest* request, gpointer data) {
                static_cast<GtkHostApp*>(data)->serve(request);
            },
            this, nullptr);
        WebKitSecurityManager* security = webkit_web_context_get_security_manager(web);
        webkit_security_manager_register_uri_scheme_as_secure(security, kScheme);
        webkit_security_manager_register_uri_scheme_as_cors_enabled(security, kScheme);
    }

    void set_default_icon() {
        const std::string_view png = context_.window_icon_png;
        if (png.empty()) return;
        GdkPixbufLoader* loader = gdk_pixbuf_loader_new();
        bool loaded = gdk_pixbuf_loader_write(loader, reinterpret_cast<const guchar*>(png.data()), png.size(), nullptr);
        loaded = gdk_pixbuf_loader_close(loader, nullptr) && loaded;
        if (GdkPixbuf* icon = loaded ? gdk_pixbuf_loader_get_pixbuf(loader) : nullptr) {
            // Several sizes, none too large for one X request.
            GList* sizes = nullptr;
            for (int size : {128, 64, 48, 32, 16})
                sizes = g_list_append(sizes, gdk_pixbuf_scale_simple(icon, size, size, GDK_INTERP_BILINEAR));
            gtk_window_set_default_icon_list(sizes);
            g_list_free_full(sizes, g_object_unref);
        }
        g_object_unref(loader);
    }

    void shut_down() {
        stop_main_loop_work();
        std::vector<std::shared_ptr<GtkHostWindow>> remaining;
        {
            std::lock_guard lock(mutex_);
            for (auto& [label, window] : windows_) remaining.push_back(window);
        }
        for (auto& window : remaining) window->destroy_now();
        while (g_main_context_iteration(nullptr, FALSE)) {
        }
    }

    const AppContext& context() const { return context_; }
    const std::string& setup_error() const { return setup_error_; }
    int exit_code() const { return exit_code_; }
    GtkApplication* gapp_ = nullptr;

private:
    BuilderConfig config_;
    AppContext context_;
    std::string csp_html_;
    std::regex shell_scope_;
    bool has_shell_scope_ = false;
    std::mutex mutex_;
    std::map<std::string, std::shared_ptr<GtkHostWindow>> windows_;
    std::map<std::string, std::vector<EventHandler>> listeners_;
    bool started_ = false;
    bool set_up_ = false;
    std::string setup_error_;
    int exit_code_ = 0;
};

void GtkHostWindow::create() {
    window_ = gtk_window_new(popup_ ? GTK_WINDOW_POPUP : GTK_WINDOW_TOPLEVEL);
    g_object_ref(window_);
    GtkWindow* window = GTK_WINDOW(window_);
    gtk_window_set_title(window, options_.title.c_str());
    gtk_window_set_default_size(window, options_.width, options_.height);
    gtk_window_set_resizable(window, options_.resizable);
    gtk_window_set_decorated(window, options_.decorations);
    gtk_window_set_keep_above(window, options_.alwaysOnTop);
    gtk_window_set_skip_taskbar_hint(window, options_.skipTaskbar);
    gtk_window_set_skip_pager_hint(window, options_.skipTaskbar);
    if (options_.minWidth > 0 || options_.minHeight > 0) {
        GdkGeometry geometry{};
        geometry.min_width = options_.minWidth;
        geometry.min_height = options_.minHeight;
        gtk_window_set_geometry_hints(window, nullptr, &geometry, GDK_HINT_MIN_SIZE);
    }
    if (options_.center) gtk_window_set_position(window, GTK_WIN_POS_CENTER);
    if (options_.fullscreen) gtk_window_fullscreen(window);
    if (popup_) gtk_widget_set_size_request(window_, options_.width, options_.height);

    if (options_.transparent) {
        GdkScreen* screen = gtk_widget_get_screen(window_);
        GdkVisual* visual = gdk_screen_get_rgba_visual(screen);
        if (visual && gdk_screen_is_composited(screen)) {
            gtk_widget_set_visual(window_, visual);
            gtk_widget_set_app_paintable(window_, TRUE);
        }
    }

    WebKitUserContentManager* content = webkit_user_content_manager_new();
    auto app = app_.lock();
    bool api = !app || app->context().global_page_api;
    for (const std::string& source : {page_api_script(), shell_link_script()}) {
        if (!api) break;
        WebKitUserScript* script = webkit_user_script_new(
            source.c_str(), WEBKIT_USER_CONTENT_INJECT_TOP_FRAME,
            WEBKIT_USER_SCRIPT_INJECT_AT_DOCUMENT_START, nullptr, nullptr);
        webkit_user_content_manager_add_script(content, script);
        webkit_user_script_unref(script);
    }
    webkit_user_content_manager_register_script_message_handler_with_reply(
        content, std::string(kMessageHandler).c_str(), nullptr);
    g_signal_connect(content, "script-message-with-reply-received::pictorn",
                     G_CALLBACK(on_script_message), this);

    view_ = WEBKIT_WEB_VIEW(g_object_new(WEBKIT_TYPE_WEB_VIEW, "web-context",
                                         webkit_web_context_get_default(), "user-content-manager",
                                         content, nullptr));
    g_object_unref(content);
    WebKitSettings* settings = webkit_web_view_get_settings(view_);
    webkit_settings_set_enable_developer_extras(settings, FALSE);
    webkit_settings_set_javascript_can_open_windows_automatically(settings, FALSE);
    if (const char* console = std::getenv("PICTORN_WEB_CONSOLE"); console && *console == '1')
        webkit_settings_set_enable_write_console_messages_to_stdout(settings, TRUE);
    if (options_.transparent) {
        GdkRGBA clear{0, 0, 0, 0};
        webkit_web_view_set_background_color(view_, &clear);
    }
    gtk_container_add(GTK_CONTAINER(window_), GTK_WIDGET(view_));
    gtk_widget_show(GTK_WIDGET(view_));

    g_signal_connect(window_, "delete-event", G_CALLBACK(on_delete), this);
    g_signal_connect(window_, "destroy", G_CALLBACK(on_destroy), this);
    g_signal_connect(window_, "map-event", G_CALLBACK(on_map), this);
    g_signal_connect(view_, "load-changed", G_CALLBACK(on_load_changed), this);
    g_signal_connect(view_, "decide-policy", G_CALLBACK(on_decide_policy), this);

    std::string uri = std::string(kOrigin) + options_.url;
    webkit_web_view_load_uri(view_, uri.c_str());
    if (options_.visible) gtk_widget_show(window_);
}

void GtkHostWindow::deliver_script(const std::string& script) {
    if (gone_) return;
    if (page_ready_) {
        evaluate(script);
    } else {
        // The page's listeners exist only once it has loaded; hold events till then.
        pending_.push_back(script);
    }
}

void GtkHostWindow::on_destroy(GtkWidget*, gpointer data) {
    auto* self = static_cast<GtkHostWindow*>(data);
    if (self->gone_.exchange(true)) return;
    self->grabbed_ = false;
    self->pending_.clear();
    auto keep = self->shared_from_this();
    WindowEvent event{WindowEvent::Kind::Destroyed, false};
    self->raise_event(event);
    if (auto app = self->app_.lock()) app->forget_window(self->options_.label, self);
}

gboolean GtkHostWindow::on_script_message(WebKitUserContentManager*, JSCValue* value,
                                          WebKitScriptMessageReply* reply, gpointer data) {
    auto* self = static_cast<GtkHostWindow*>(data);
    auto keep = self->shared_from_this();
    if (auto app = self->app_.lock()) {
        app->handle_message(self->options_.label, value, reply);
    } else {
        JSCValue* answer = jsc_value_new_string(jsc_value_get_context(value),
                                                R"({"ok":false,"error":"the application is not running"})");
        webkit_script_message_reply_return_value(reply, answer);
        g_object_unref(answer);
    }
    return TRUE;
}

class GtkBuilder : public Builder {
public:
    GtkBuilder(int argc, char** argv) : argv_(argv, argv + argc) {}

    Result<int> build_and_run(BuilderConfig config, AppContext context) override {
        mark_main_thread();
        if (!g_application_id_is_valid(context.identifier.c_str()))
            return fail("invalid application identifier " + context.identifier);
        bool single_instance = static_cast<bool>(config.on_second_instance);
        GApplicationFlags flags = G_APPLICATION_HANDLES_COMMAND_LINE;
        if (!single_instance) flags = static_cast<GApplicationFlags>(flags | G_APPLICATION_NON_UNIQUE);
        auto app = std::make_shared<GtkHostApp>(std::move(config), std::move(context));
        GtkApplication* gapp = gtk_application_new(app->context().identifier.c_str(), flags);
        app->gapp_ = gapp;

        g_signal_connect(gapp, "startup", G_CALLBACK(+[](GApplication*, gpointer data) {
                             static_cast<GtkHostApp*>(data)->register_scheme();
                             static_cast<GtkHostApp*>(data)->set_default_icon();
                         }),
                         app.get());
        g_signal_connect(gapp, "command-line",
                         G_CALLBACK(+[](GApplication*, GApplicationCommandLine* command_line,
                                        gpointer data) -> int {
                             auto* host = static_cast<GtkHostApp*>(data);
                             if (g_application_command_line_get_is_remote(command_line))
                                 host->second_instance(command_line);
                             else
                                 host->start();
                             return 0;
                         }),
                         app.get());

        GError* error = nullptr;
        if (!g_application_register(G_APPLICATION(gapp), nullptr, &error)) {
            std::string message = error ? error->message : "cannot register the application";
            if (error) g_error_free(error);
            g_object_unref(gapp);
            return fail(message);
        }
        std::vector<char*> argv;
        for (auto& arg : argv_) argv.push_back(arg.data());
        argv.push_back(nullptr);
        if (g_application_get_is_remote(G_APPLICATION(gapp))) {
            // A later launch: hand argv and the working folder over, then leave.
            g_application_run(G_APPLICATION(gapp), static_cast<int>(argv_.size()), argv.data());
            g_object_unref(gapp);
            return 0;
        }
        g_application_run(G_APPLICATION(gapp), static_cast<int>(argv_.size()), argv.data());
        app->shut_down();
        app->gapp_ = nullptr;
        g_object_unref(gapp);
        // Detached threads (hot keys, reveal fallback) may still hold the handle
        // until the process ends; every operation on it now fails at once.
        static auto* finished = new std::vector<std::shared_ptr<GtkHostApp>>();
        finished->push_back(app);
        if (!app->setup_error().empty()) return fail("setup failed: " + app->setup_error());
        return app->exit_code();
    }

private:
    std::vector<std::string> argv_;
};

}  // namespace

std::unique_ptr<Builder> create_builder(int argc, char** argv) {
    return std::make_unique<GtkBuilder>(argc, argv);
}

}  // namespace pictorn::host::gtk
