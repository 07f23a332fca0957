// GTK 3 + WebKitGTK 4.1 host: one GtkApplication (single instance over the session
// bus) holding the windows, their events and commands, the tray and the dialogs.
#include "host/gtk/asset_scheme_gtk.h"
#include "host/gtk/dialogs_gtk.h"
#include "host/gtk/gtk_host.h"
#include "host/gtk/main_thread.h"
#include "host/gtk/page_calls_gtk.h"
#include "host/gtk/tray_gtk.h"
#include "host/gtk/window_gtk.h"
#include "host/page_scripts.h"
#include "platform/shell_open.h"

#include <algorithm>
#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

#include <map>
#include <mutex>
#include <regex>
#include <string>
#include <vector>

namespace pictorn::host::gtk {

namespace {

using nlohmann::json;

// Ties GtkApplication to the windows, commands and events. Calls from other threads are carried to
// the main thread with a shared_ptr to this object, which keeps it alive until they have run; it
// must therefore be owned by a shared_ptr. mutex_ covers the window and listener maps, while the
// start-up state belongs to the main thread.
class GtkHostApp : public App, public WindowOwner, public std::enable_shared_from_this<GtkHostApp> {
public:
    GtkHostApp(BuilderConfig config, AppContext context)
        : config_(std::move(config)), context_(std::move(context)) {
        // The policy is extended by the hashes of the two scripts the host supplies itself. An
        // empty policy stays empty, which the scheme takes as no policy at all.
        if (!context_.csp.empty())
            csp_html_ = csp_with_script_sources(
                context_.csp, {script_hash_source(page_api_script()),
                               script_hash_source(shell_link_script())});
        if (!context_.shell_open_scope.empty()) {
            try {
                shell_scope_ = std::regex(context_.shell_open_scope, std::regex::ECMAScript);
                // Set only after the pattern has compiled. An empty or malformed pattern leaves it
                // false, and shell_open then refuses each target.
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
            // The handlers are copied so that they run without the lock. mutex_ is not recursive,
            // so a handler that calls listen() or find_window() would otherwise deadlock. They run
            // on the calling thread, before the pages get the event.
            std::lock_guard lock(mutex_);
            auto found = listeners_.find(std::string(event));
            if (found != listeners_.end()) handlers = found->second;
        }
        for (const auto& handler : handlers) handler(payload);
        return deliver_to_pages(event, json_text(payload));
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
            // With exceptions turned off, bad JSON comes back as a discarded value. The return
            // below then keeps the event from the native handlers and the pages alike.
            json payload = json::parse(payload_json, nullptr, false);
            if (payload.is_discarded()) return fail("event payload is not valid JSON");
            for (const auto& handler : handlers) handler(payload);
        }
        return deliver_to_pages(event, payload_json);
    }

    // Pages that listen to the event get it; pages still loading are judged once
    // they have settled.
    Result<void> deliver_to_pages(std::string_view event, const std::string& payload_json) {
        std::string script = page_event_script(event, payload_json);
        auto self = shared_from_this();
        return call_on_main<void>([self, name = std::string(event), script = std::move(script)]() -> Result<void> {
            std::vector<std::shared_ptr<GtkHostWindow>> targets;
            {
                // The shared pointers copied here keep each window alive during delivery, even if
                // forget_window removes it from the map meanwhile, and let deliver_event run
                // without the lock.
                std::lock_guard lock(self->mutex_);
                for (auto& [label, window] : self->windows_) targets.push_back(window);
            }
            for (auto& window : targets) window->deliver_event(name, script);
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
            // The code is written on the main thread in both branches below, so it needs no lock.
            // Once gapp_ has been cleared, a late call records the code and quits nothing.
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
        // Two failures end as nullopt here: the call to the main thread did not succeed, or it
        // succeeded and found no icon.
        return icon ? *icon : std::nullopt;
    }

    // --- used by the builder and the windows (main thread) ---

    Result<WindowPtr> create_window(const WindowOptions& options) {
        {
            // The lock is released between this check and the insertion below, so that it is not
            // held while the window is created. The label stays reserved only because creation is
            // confined to the main thread; calling this from elsewhere could let two windows with
            // one label through.
            std::lock_guard lock(mutex_);
            if (windows_.count(options.label))
                return fail("a window labelled " + options.label + " already exists");
        }
        // The window gets a weak pointer back to the app. The app's map owns the window, so a
        // strong one would form a cycle that frees neither.
        auto window = std::make_shared<GtkHostWindow>(weak_from_this(), options);
        window->create();
        {
            std::lock_guard lock(mutex_);
            windows_[options.label] = window;
        }
        // Before start_pages has run, the window stays without a page and start_pages makes it;
        // afterwards the window needs its page right away.
        if (pages_started_) window->create_page();
        return WindowPtr(window);
    }

    void forget_window(const std::string& label, const GtkHostWindow* window) override {
        std::lock_guard lock(mutex_);
        // The pointer is compared as well as the label. If a new window has taken over the label,
        // a late report from the old one must not remove it.
        auto found = windows_.find(label);
        if (found != windows_.end() && found->second.get() == window) windows_.erase(found);
    }

    bool page_api_enabled() const override { return context_.global_page_api; }

    void handle_page_call(const std::string& window_label, JSCValue* value,
                          WebKitScriptMessageReply* reply) override {
        auto read = read_page_call(value, reply, window_label);
        if (!read) return;
        Invocation& call = *read;
        auto reject_text = [&](const std::string& text) { call.reject(json_text(json(text))); };

        // Built-in commands are tried before the configured ones, so a command of the same name in
        // config_.commands is not reached through the names handled here.
        if (call.command.rfind("plugin:event|", 0) == 0) {
            page_event_call(call);
            return;
        }
        if (config_.shell_open_plugin && call.command == kShellOpenCommand) {
            shell_open(call);
            return;
        }
        bool known = false;
        try {
            // The handler returns false for a command it does not know, which is rejected below.
            // An exception becomes a rejection with its text instead of unwinding into the code
            // that delivered the page's message.
            known = config_.commands && config_.commands(*this, call);
        } catch (const std::exception& error) {
            reject_text(error.what());
            return;
        }
        if (!known) reject_text("Command " + call.command + " not found");
    }

    // The page API's reports of what its page listens to (main thread).
    void page_event_call(Invocation& call) {
        std::shared_ptr<GtkHostWindow> window;
        {
            std::lock_guard lock(mutex_);
            auto found = windows_.find(call.window);
            if (found != windows_.end()) window = found->second;
        }
        const json* event = call.args.contains("event") ? &call.args["event"] : nullptr;
        bool named = event && event->is_string();
        // The settled report carries no event name, so it is tested before the name is required. A
        // report whose window is no longer in the map matches no branch and is simply resolved
        // with null.
        if (window && call.command == kSettledCommand) {
            window->page_settled();
        } else if (window && named && (call.command == kListenCommand || call.command == kUnlistenCommand)) {
            window->page_listens(event->get<std::string>(), call.command == kListenCommand);
        } else if (window) {
            call.reject(json_text(json("invalid event report " + call.command)));
            return;
        }
        call.resolve("null");
    }

    void shell_open(Invocation& call) {
        const json* path = call.args.contains("path") ? &call.args["path"] : nullptr;
        if (!path || !path->is_string()) {
            call.reject(json_text(json("invalid args `path` for command `open`: expected a string")));
            return;
        }
        std::string target = path->get<std::string>();
        if (!has_shell_scope_ || !std::regex_search(target, shell_scope_)) {
            call.reject(json_text(json("Not allowed to open " + target)));
            return;
        }
        platform::open_path(target);
        call.resolve("null");
    }

    // The primary instance's own launch: windows from the context, then setup.
    void start() {
        if (started_) return;
        started_ = true;
        // GApplication ends its loop when nothing holds it any more. This hold keeps the app
        // running with no window open, until exit() asks it to quit.
        g_application_hold(G_APPLICATION(gapp_));
        for (auto options : context_.windows) {
            auto built = create_window(options);
            (void)built;  // a window that cannot be built is simply missing
        }
        if (config_.setup) {
            auto done = config_.setup(*this);
            if (!done) {
                // The text is kept because build_and_run reports a non-empty one as its failure;
                // the code 101 is then not what the caller sees.
                setup_error_ = done.error();
                exit(101);
            }
        }
        set_up_ = true;
        // The windows' pages follow the setup: starting WebKit and its processes
        // takes longer than everything before, and the tray need not wait for it.
        // Events for a page not made yet wait for it like those for a loading page.
        gdk_display_flush(gdk_display_get_default());
        // At idle priority the callback runs after pending window events and redraws, so the
        // windows can appear first. It holds a bare pointer to this object, which is why the
        // source id is kept and shut_down removes a callback that has not run.
        pages_source_ = g_idle_add_full(
            G_PRIORITY_DEFAULT_IDLE,
            [](gpointer data) -> gboolean {
                static_cast<GtkHostApp*>(data)->start_pages();
                return G_SOURCE_REMOVE;
            },
            this, nullptr);
    }

    void start_pages() {
        // The callback removes its source on return, so the id is cleared here; otherwise
        // shut_down would try to remove a source that is gone.
        pages_source_ = 0;
        if (pages_started_) return;
        // Set before the list of windows is taken. A window created while the pages below are
        // being made is not in that list and gets its page from create_window instead. The scheme
        // is registered next, before the first page can ask for one of its addresses.
        pages_started_ = true;
        register_scheme();
        std::vector<std::shared_ptr<GtkHostWindow>> windows;
        {
            std::lock_guard lock(mutex_);
            for (auto& [label, window] : windows_) windows.push_back(window);
        }
        // Shown windows first: a page that shares a hidden window's web process
        // before that process exists never gets one (WebKit starts none for either).
        std::stable_partition(windows.begin(), windows.end(),
                              [](const auto& window) { return window->shown_now(); });
        for (auto& window : windows) window->create_page();
    }

    void second_instance(GApplicationCommandLine* command_line) {
        // A launch that arrives before setup has finished is dropped, since the handler may rely
        // on what setup builds.
        if (!set_up_ || !config_.on_second_instance) return;
        int argc = 0;
        gchar** argv = g_application_command_line_get_arguments(command_line, &argc);
        // The arguments are copied because the array is freed next. The first one is the program
        // name, as in main's argv.
        std::vector<std::string> args(argv, argv + argc);
        g_strfreev(argv);
        const gchar* cwd = g_application_command_line_get_cwd(command_line);
        config_.on_second_instance(*this, std::move(args), cwd ? cwd : "");
    }

    void register_scheme() {
        // The scheme refers to the store inside context_, so this object has to outlive the web
        // context's use of it.
        scheme_.assets = &context_.assets;
        scheme_.html_csp = csp_html_;
        register_asset_scheme(scheme_);
    }

    void set_default_icon() {
        const std::string_view png = context_.window_icon_png;
        if (png.empty()) return;
        GdkPixbufLoader* loader = gdk_pixbuf_loader_new();
        bool loaded = gdk_pixbuf_loader_write(loader, reinterpret_cast<const guchar*>(png.data()), png.size(), nullptr);
        // Closing comes first in the expression so that it also happens after a failed write; a
        // loader must be closed before its last reference goes. Only if both steps succeed is the
        // image used.
        loaded = gdk_pixbuf_loader_close(loader, nullptr) && loaded;
        if (GdkPixbuf* icon = loaded ? gdk_pixbuf_loader_get_pixbuf(loader) : nullptr) {
            // Several sizes, none too large for one X request.
            GList* sizes = nullptr;
            for (int size : {128, 64, 48, 32, 16})
                sizes = g_list_append(sizes, gdk_pixbuf_scale_simple(icon, size, size, GDK_INTERP_BILINEAR));
            // GTK takes its own references to the icons, so the list and this function's
            // references can be released. The source image belongs to the loader, which is
            // therefore freed only after scaling.
            gtk_window_set_default_icon_list(sizes);
            g_list_free_full(sizes, g_object_unref);
        }
        g_object_unref(loader);
    }

    void shut_down() {
        // Shutdown first stops new work: the pending page start is removed and pages_started_
        // makes a late start_pages return at once. Only then are the windows destroyed.
        if (pages_source_) g_source_remove(pages_source_);
        pages_source_ = 0;
        pages_started_ = true;  // no page is made any more
        stop_main_loop_work();
        std::vector<std::shared_ptr<GtkHostWindow>> remaining;
        {
            std::lock_guard lock(mutex_);
            // Destroying from a copy leaves the lock free and the loop intact if a window calls
            // forget_window, which locks mutex_ and erases from this map.
            for (auto& [label, window] : windows_) remaining.push_back(window);
        }
        for (auto& window : remaining) window->destroy_now();
        // Handles the events that destroying the windows has queued, without blocking, until none
        // is ready.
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
    // The policy sent with HTML pages, including the script hashes; empty when the context has
    // none.
    std::string csp_html_;
    AssetScheme scheme_;
    std::regex shell_scope_;
    bool has_shell_scope_ = false;
    // Guards windows_ and listeners_. It is not held while handlers or window methods run.
    std::mutex mutex_;
    std::map<std::string, std::shared_ptr<GtkHostWindow>> windows_;
    std::map<std::string, std::vector<EventHandler>> listeners_;
    bool started_ = false;
    bool set_up_ = false;
    bool pages_started_ = false;  // main thread
    // Id of the idle source that will call start_pages; 0 when none is pending.
    guint pages_source_ = 0;
    std::string setup_error_;
    int exit_code_ = 0;
};

// A later launch hands its arguments and working folder over in the call that
// GApplication's own later launch makes (org.gtk.Application.CommandLine), but
// with a short timeout of its own: a running instance that is paused or quitting
// never answers, and GApplication would wait 25 s and then fail.
constexpr int kHandOverTimeoutMs = 3000;

// Follows GApplication's rule for its object path, since the call must reach the object the
// running instance exports: "org.example.my-app" becomes "/org/example/my_app".
std::string object_path_of(const std::string& identifier) {
    std::string path = "/" + identifier;
    for (char& c : path) {
        if (c == '.') c = '/';
        if (c == '-') c = '_';
    }
    return path;
}

bool name_has_owner(GDBusConnection* bus, const std::string& name) {
    GVariant* reply = g_dbus_connection_call_sync(
        bus, "org.freedesktop.DBus", "/org/freedesktop/DBus", "org.freedesktop.DBus", "NameHasOwner",
        g_variant_new("(s)", name.c_str()), G_VARIANT_TYPE("(b)"), G_DBUS_CALL_FLAGS_NONE, kHandOverTimeoutMs,
        nullptr, nullptr);
    // An error or timeout counts as no owner, so this launch goes on to start normally.
    if (!reply) return false;
    // The "b" format writes a gboolean, which is an int; a C++ bool would be too small for it.
    gboolean owned = FALSE;
    g_variant_get(reply, "(b)", &owned);
    g_variant_unref(reply);
    return owned;
}

// Whether it was delivered changes nothing for the caller, so nothing is returned.
void hand_over(GDBusConnection* bus, const std::string& identifier, const std::vector<std::string>& argv) {
    GVariantBuilder args;
    g_variant_builder_init(&args, G_VARIANT_TYPE("aay"));
    // Arguments travel as byte strings because D-Bus text must be valid UTF-8, which file names on
    // the command line need not be.
    for (const auto& arg : argv) g_variant_builder_add_value(&args, g_variant_new_bytestring(arg.c_str()));
    GVariantBuilder platform_data;
    g_variant_builder_init(&platform_data, G_VARIANT_TYPE("a{sv}"));
    gchar* cwd = g_get_current_dir();
    g_variant_builder_add(&platform_data, "{sv}", "cwd", g_variant_new_bytestring(cwd));
    g_free(cwd);
    // The "@" marks take the finished variants as they are, and the call consumes them, so only
    // the reply is released here. NO_AUTO_START keeps the bus from launching a service if the
    // owner of the name has just gone.
    GVariant* reply = g_dbus_connection_call_sync(
        bus, identifier.c_str(), object_path_of(identifier).c_str(), "org.gtk.Application", "CommandLine",
        g_variant_new("(o@aay@a{sv})", "/org/gtk/Application/CommandLine",
                      g_variant_builder_end(&args), g_variant_builder_end(&platform_data)), G_VARIANT_TYPE("(i)"),
        G_DBUS_CALL_FLAGS_NO_AUTO_START, kHandOverTimeoutMs, nullptr, nullptr);
    if (reply) g_variant_unref(reply);
}

class GtkBuilder : public Builder {
public:
    GtkBuilder(int argc, char** argv) : argv_(argv, argv + argc) {}

    Result<int> build_and_run(BuilderConfig config, AppContext context) override {
        // Comes first because the thread checks used by exit() and call_on_main depend on it.
        mark_main_thread();
        if (!g_application_id_is_valid(context.identifier.c_str()))
            return fail("invalid application identifier " + context.identifier);
        // Read before config is moved into the app below. A handler for later launches is what
        // makes the application single-instance.
        bool single_instance = static_cast<bool>(config.on_second_instance);
        if (single_instance) {
            // Without a session bus GApplication runs as a lone instance.
            if (GDBusConnection* bus = g_bus_get_sync(G_BUS_TYPE_SESSION, nullptr, nullptr)) {
                // The name is checked before any GtkApplication exists, so the short timeout
                // applies. If the running instance is paused, this launch waits about 3 seconds in
                // hand_over and still returns 0.
                const bool running = name_has_owner(bus, context.identifier);
                if (running) hand_over(bus, context.identifier, argv_);
                g_object_unref(bus);
                if (running) return 0;
            }
        }
        GApplicationFlags flags = G_APPLICATION_HANDLES_COMMAND_LINE;
        // Without a handler for later launches, each launch runs as an instance of its own and
        // does not claim the name.
        if (!single_instance) flags = static_cast<GApplicationFlags>(flags | G_APPLICATION_NON_UNIQUE);
        auto app = std::make_shared<GtkHostApp>(std::move(config), std::move(context));
        GtkApplication* gapp = gtk_application_new(app->context().identifier.c_str(), flags);
        app->gapp_ = gapp;

        // The handlers get a bare pointer; app stays alive in this function until after the
        // GtkApplication is released.
        g_signal_connect(gapp, "startup", G_CALLBACK(+[](GApplication*, gpointer data) {
                             static_cast<GtkHostApp*>(data)->set_default_icon();
                         }),
                         app.get());
        g_signal_connect(gapp, "command-line",
                         G_CALLBACK(+[](GApplication*, GApplicationCommandLine* command_line,
                                        gpointer data) -> int {
                             auto* host = static_cast<GtkHostApp*>(data);
                             // The primary instance receives this signal for its own launch as
                             // well as for later ones; the remote flag tells them apart.
                             if (g_application_command_line_get_is_remote(command_line))
                                 host->second_instance(command_line);
                             else
                                 host->start();
                             return 0;
                         }),
                         app.get());

        GError* error = nullptr;
        // Registering here rather than leaving it to g_application_run shows whether another
        // instance is primary while hand_over can still be used in place of GApplication's own
        // slow forwarding.
        if (!g_application_register(G_APPLICATION(gapp), nullptr, &error)) {
            std::string message = error ? error->message : "cannot register the application";
            if (error) g_error_free(error);
            g_object_unref(gapp);
            return fail(message);
        }
        if (g_application_get_is_remote(G_APPLICATION(gapp))) {
            // Another instance registered in between.
            hand_over(g_application_get_dbus_connection(G_APPLICATION(gapp)), app->context().identifier, argv_);
            g_object_unref(gapp);
            return 0;
        }
        // GLib's option parser never sees the program's arguments: it would act on
        // options of its own (--gapplication-service and the like). The setup step
        // reads the real ones.
        char* program_only[] = {argv_.empty() ? nullptr : argv_[0].data(), nullptr};
        g_application_run(G_APPLICATION(gapp), argv_.empty() ? 0 : 1, program_only);
        // The windows are destroyed while the GtkApplication still exists. gapp_ is cleared before
        // the reference is dropped, so a later exit() finds null rather than a freed object.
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
    // The complete command line, kept to be handed to an instance that is already running.
    std::vector<std::string> argv_;
};

}  // namespace

std::unique_ptr<Builder> create_builder(int argc, char** argv) {
    return std::make_unique<GtkBuilder>(argc, argv);
}

}  // namespace pictorn::host::gtk
