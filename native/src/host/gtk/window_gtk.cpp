#include "host/gtk/window_gtk.h"

#include "host/gtk/asset_scheme_gtk.h"
#include "host/gtk/compositing_gtk.h"
#include "host/gtk/main_thread.h"
#include "host/gtk/page_calls_gtk.h"
#include "host/gtk/web_context_gtk.h"
#include "host/page_scripts.h"
#include "platform/capture.h"
#include "platform/linux/hotkeys_x11.h"

#include <gdk/gdkx.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>

namespace pictorn::host::gtk {

namespace {

Error window_gone() { return fail("the window no longer exists"); }

// Window sizes are logical pixels. GTK's units already carry GDK's own scale;
// the desktop's scale (the one the capture reports, from Xft.dpi on X11) may be
// larger, and the page is zoomed by it, so the window grows by what is left.
double logical_to_gtk_units(GtkWidget* window) {
    // Without a position the window opens on the primary monitor, whose corner is (0, 0).
    const double desktop_scale = platform::monitor_scale_factor_at(0, 0);
    const int gdk_scale = std::max(1, gtk_widget_get_scale_factor(window));
    const double factor = desktop_scale / gdk_scale;
    return factor > 1.0 ? factor : 1.0;  // never below GTK's own logical size
}

int scaled(int size, double factor) { return static_cast<int>(std::lround(size * factor)); }

}  // namespace

GtkHostWindow::GtkHostWindow(std::weak_ptr<WindowOwner> owner, WindowOptions options)
    : owner_(std::move(owner)), options_(std::move(options)) {
    popup_ = !options_.decorations && options_.alwaysOnTop && options_.skipTaskbar;
}

GtkHostWindow::~GtkHostWindow() {
    GtkWidget* widget = window_;
    if (!widget) return;
    if (on_main_thread()) {
        g_object_unref(widget);
    } else {
        post_to_main([widget] { g_object_unref(widget); }, nullptr);
    }
}

template <class T, class F>
Result<T> GtkHostWindow::on_main_call(F work) {
    auto self = shared_from_this();
    return call_on_main<T>([self, work]() -> Result<T> {
        if (self->gone_) return window_gone();
        return work(*self);
    });
}

Result<bool> GtkHostWindow::is_visible() {
    return on_main_call<bool>([](GtkHostWindow& self) -> Result<bool> {
        if (!self.popup_) return static_cast<bool>(gtk_widget_get_visible(self.window_));
        // Hidden counts from the hide request on. A hide still waiting for the
        // page ends now, so that whoever asks (a capture about to grab the
        // screen) finds nothing of the window left on it.
        if (!self.shown_ && !self.unseen_ && gtk_widget_get_visible(self.window_)) {
            self.unmap_now();
            gdk_display_sync(gtk_widget_get_display(self.window_));
        }
        return self.shown_;
    });
}

Result<void> GtkHostWindow::show() {
    return on_main_call<void>([](GtkHostWindow& self) -> Result<void> {
        ++self.hide_serial_;  // a hide still waiting for the page is called off
        if (!self.popup_) {
            gtk_widget_show(self.window_);
            return {};
        }
        self.shown_ = true;
        if (!gtk_widget_get_visible(self.window_)) self.map_unseen();
        if (self.unseen_) {
            // Keys and clicks from now on are the overlay's, as they will be once
            // it is seen a few frames later: an Escape pressed meanwhile closes it.
            self.focus();
            self.reveal_after_page_frames();
        }
        return {};
    });
}

Result<void> GtkHostWindow::hide() {
    return on_main_call<void>([](GtkHostWindow& self) -> Result<void> {
        if (self.popup_) {
            self.shown_ = false;
            ++self.reveal_serial_;
            // Keys and pointer go back to the desktop (and its hot keys) at once;
            // the unmap waits for the page as below, also when nothing was seen yet.
            self.release_grab();
        }
        self.hide_after_page_frames();
        return {};
    });
}

Result<void> GtkHostWindow::unminimize() {
    return on_main_call<void>([](GtkHostWindow& self) -> Result<void> {
        gtk_window_deiconify(GTK_WINDOW(self.window_));
        return {};
    });
}

Result<void> GtkHostWindow::set_focus() {
    return on_main_call<void>([](GtkHostWindow& self) -> Result<void> {
        self.focus();
        return {};
    });
}

Result<void> GtkHostWindow::set_always_on_top(bool on_top) {
    return on_main_call<void>([on_top](GtkHostWindow& self) -> Result<void> {
        gtk_window_set_keep_above(GTK_WINDOW(self.window_), on_top);
        return {};
    });
}

Result<void> GtkHostWindow::set_bounds(int32_t x, int32_t y, int32_t width, int32_t height) {
    return on_main_call<void>([=](GtkHostWindow& self) -> Result<void> {
        if (width <= 0 || height <= 0) return fail("invalid window size");
        int scale = gtk_widget_get_scale_factor(self.window_);
        if (scale < 1) scale = 1;
        GtkWindow* window = GTK_WINDOW(self.window_);
        if (!gtk_window_get_resizable(window))
            gtk_widget_set_size_request(self.window_, width / scale, height / scale);
        gtk_window_move(window, x / scale, y / scale);
        gtk_window_resize(window, width / scale, height / scale);
        // GTK lays out a hidden window only when it is shown, so a page that
        // draws before it is shown (the overlay) would still see its old size,
        // 0 x 0 before the first showing: lay it out at the new size now.
        if (self.popup_ && !gtk_widget_get_visible(self.window_)) {
            GtkRequisition natural{};
            gtk_widget_get_preferred_size(self.window_, nullptr, &natural);
            GtkAllocation allocation{0, 0, width / scale, height / scale};
            gtk_widget_size_allocate(self.window_, &allocation);
        }
        return {};
    });
}

void GtkHostWindow::set_event_handler(WindowEventHandler handler) {
    std::lock_guard lock(handler_mutex_);
    handler_ = std::move(handler);
}

void GtkHostWindow::raise_event(WindowEvent& event) {
    WindowEventHandler handler;
    {
        std::lock_guard lock(handler_mutex_);
        handler = handler_;
    }
    if (handler) handler(event);
}

void GtkHostWindow::focus() {
    if (gtk_widget_get_visible(window_)) {
        GdkWindow* gdk_window = gtk_widget_get_window(window_);
        guint32 time = GDK_CURRENT_TIME;
        if (gdk_window && GDK_IS_X11_WINDOW(gdk_window)) time = gdk_x11_get_server_time(gdk_window);
        if (popup_) {
            take_grab();
            GdkEvent* event = gdk_event_new(GDK_FOCUS_CHANGE);
            event->focus_change.type = GDK_FOCUS_CHANGE;
            event->focus_change.in = TRUE;
            event->focus_change.window = gdk_window ? GDK_WINDOW(g_object_ref(gdk_window)) : nullptr;
            gtk_widget_send_focus_change(window_, event);
            gdk_event_free(event);
        } else {
            gtk_window_present_with_time(GTK_WINDOW(window_), time);
        }
    }
    if (view_) gtk_widget_grab_focus(GTK_WIDGET(view_));
}

// An override-redirect window gets no keys from a window manager, so it
// takes the keyboard and pointer while shown. Another client may hold them for
// a moment (the window manager while one of its keys is down, a hot key's grab
// not yet let go): then the grab is tried again until it is taken or the
// window is hidden, or the overlay would stay up with no key reaching it.
void GtkHostWindow::take_grab() {
    try_grab();
    if (!popup_ || grabbed_ || grab_retry_pending_) return;
    grab_retry_pending_ = true;
    g_timeout_add_full(G_PRIORITY_DEFAULT, kGrabRetryMs, on_grab_retry,
                       new std::weak_ptr<GtkHostWindow>(weak_from_this()),
                       [](gpointer data) { delete static_cast<std::weak_ptr<GtkHostWindow>*>(data); });
}

void GtkHostWindow::try_grab() {
    if (!popup_ || grabbed_) return;
    GdkWindow* gdk_window = gtk_widget_get_window(window_);
    if (!gdk_window || !gdk_window_is_viewable(gdk_window)) return;
    GdkSeat* seat = gdk_display_get_default_seat(gtk_widget_get_display(window_));
    if (!seat) return;
    grabbed_ = gdk_seat_grab(seat, gdk_window, GDK_SEAT_CAPABILITY_ALL, TRUE, nullptr, nullptr, nullptr,
                             nullptr) == GDK_GRAB_SUCCESS;
}

gboolean GtkHostWindow::on_grab_retry(gpointer data) {
    auto self = static_cast<std::weak_ptr<GtkHostWindow>*>(data)->lock();
    if (self && !self->gone_ && self->shown_ && !self->grabbed_) {
        self->try_grab();
        if (!self->grabbed_) return G_SOURCE_CONTINUE;
    }
    if (self) self->grab_retry_pending_ = false;
    return G_SOURCE_REMOVE;
}

void GtkHostWindow::release_grab() {
    shortcut_keys_down_.clear();
    if (!grabbed_) return;
    grabbed_ = false;
    GdkSeat* seat = gdk_display_get_default_seat(gtk_widget_get_display(window_));
    if (seat) gdk_seat_ungrab(seat);
}

// While the grab is held the desktop's hot keys cannot fire: a press of a bound
// shortcut would reach the page (Ctrl+Win+S as its Ctrl+S). It goes to the
// shortcut instead, before the web view sees it, and so does its release.
gboolean GtkHostWindow::on_key(GtkWidget*, GdkEventKey* event, gpointer data) {
    auto* self = static_cast<GtkHostWindow*>(data);
    std::vector<guint16>& down = self->shortcut_keys_down_;
    const guint16 keycode = event->hardware_keycode;
    if (event->type == GDK_KEY_RELEASE) {
        auto found = std::find(down.begin(), down.end(), keycode);
        if (found == down.end()) return FALSE;
        down.erase(found);
        return TRUE;
    }
    if (!self->grabbed_ || !GDK_IS_X11_DISPLAY(gtk_widget_get_display(self->window_))) return FALSE;
    Display* display = GDK_DISPLAY_XDISPLAY(gtk_widget_get_display(self->window_));
    // The low byte of GDK's state is the X modifier state.
    if (!platform::take_bound_key_press(display, keycode, event->state & 0xFF)) return FALSE;
    if (std::find(down.begin(), down.end(), keycode) == down.end()) down.push_back(keycode);
    return TRUE;
}

gboolean GtkHostWindow::on_delete(GtkWidget*, GdkEvent*, gpointer data) {
    auto* self = static_cast<GtkHostWindow*>(data);
    WindowEvent event{WindowEvent::Kind::CloseRequested, false};
    self->raise_event(event);
    return event.prevent_close;
}

gboolean GtkHostWindow::on_map(GtkWidget*, GdkEvent*, gpointer data) {
    auto* self = static_cast<GtkHostWindow*>(data);
    if (self->shown_) self->take_grab();  // a warm-up map takes nothing
    return FALSE;
}

void GtkHostWindow::on_load_changed(WebKitWebView*, WebKitLoadEvent load, gpointer data) {
    auto* self = static_cast<GtkHostWindow*>(data);
    if (load == WEBKIT_LOAD_STARTED) {
        self->page_ready_ = false;
        self->events_.reset();
    } else if (load == WEBKIT_LOAD_FINISHED) {
        self->page_ready_ = true;
        self->warm_up_compositor();
    }
}

gboolean GtkHostWindow::on_decide_policy(WebKitWebView*, WebKitPolicyDecision* decision,
                                         WebKitPolicyDecisionType type, gpointer) {
    if (type != WEBKIT_POLICY_DECISION_TYPE_NAVIGATION_ACTION &&
        type != WEBKIT_POLICY_DECISION_TYPE_NEW_WINDOW_ACTION)
        return FALSE;
    auto* navigation = WEBKIT_NAVIGATION_POLICY_DECISION(decision);
    WebKitNavigationAction* action = webkit_navigation_policy_decision_get_navigation_action(navigation);
    WebKitURIRequest* request = webkit_navigation_action_get_request(action);
    const char* uri = webkit_uri_request_get_uri(request);
    // Pages stay inside the asset store; other addresses open only through the shell.
    if (type == WEBKIT_POLICY_DECISION_TYPE_NAVIGATION_ACTION && uri && g_str_has_prefix(uri, "pictorn:"))
        return FALSE;
    webkit_policy_decision_ignore(decision);
    return TRUE;
}

// The pages' alert and confirm boxes, as dialogs of their window that carry its
// title (the web view's own boxes are titled with the page's address). The page
// waits for the answer; the main loop runs on meanwhile.
gboolean GtkHostWindow::on_script_dialog(WebKitWebView*, WebKitScriptDialog* dialog, gpointer data) {
    auto* self = static_cast<GtkHostWindow*>(data);
    const WebKitScriptDialogType type = webkit_script_dialog_get_dialog_type(dialog);
    const bool asks = type == WEBKIT_SCRIPT_DIALOG_CONFIRM || type == WEBKIT_SCRIPT_DIALOG_BEFORE_UNLOAD_CONFIRM;
    if (!asks && type != WEBKIT_SCRIPT_DIALOG_ALERT) return FALSE;  // prompt: no page uses it
    GtkWindow* parent = GTK_WINDOW(self->window_);
    const auto flags = static_cast<GtkDialogFlags>(GTK_DIALOG_MODAL | GTK_DIALOG_DESTROY_WITH_PARENT);
    GtkWidget* box = gtk_message_dialog_new(parent, flags, asks ? GTK_MESSAGE_QUESTION : GTK_MESSAGE_INFO,
                                            asks ? GTK_BUTTONS_OK_CANCEL : GTK_BUTTONS_OK, "%s",
                                            webkit_script_dialog_get_message(dialog));
    const char* title = gtk_window_get_title(parent);
    gtk_window_set_title(GTK_WINDOW(box), title ? title : "");
    gtk_dialog_set_default_response(GTK_DIALOG(box), GTK_RESPONSE_OK);
    webkit_script_dialog_ref(dialog);
    g_signal_connect(box, "response", G_CALLBACK(+[](GtkDialog* box, int response, gpointer data) {
                         auto* dialog = static_cast<WebKitScriptDialog*>(data);
                         if (webkit_script_dialog_get_dialog_type(dialog) != WEBKIT_SCRIPT_DIALOG_ALERT)
                             webkit_script_dialog_confirm_set_confirmed(dialog, response == GTK_RESPONSE_OK);
                         gtk_widget_destroy(GTK_WIDGET(box));
                     }),
                     dialog);
    // Also when the window goes first and takes its dialog along.
    g_signal_connect(box, "destroy", G_CALLBACK(+[](GtkWidget*, gpointer data) {
                         auto* dialog = static_cast<WebKitScriptDialog*>(data);
                         webkit_script_dialog_close(dialog);
                         webkit_script_dialog_unref(dialog);
                     }),
                     dialog);
    gtk_widget_show(box);
    return TRUE;
}

void GtkHostWindow::evaluate(const std::string& script) {
    webkit_web_view_evaluate_javascript(view_, script.data(), static_cast<gssize>(script.size()), nullptr,
                                        nullptr, nullptr, nullptr, nullptr);
}

void GtkHostWindow::create() {
    window_ = gtk_window_new(popup_ ? GTK_WINDOW_POPUP : GTK_WINDOW_TOPLEVEL);
    g_object_ref(window_);
    GtkWindow* window = GTK_WINDOW(window_);
    gtk_window_set_title(window, options_.title.c_str());
    const double factor = logical_to_gtk_units(window_);
    gtk_window_set_default_size(window, scaled(options_.width, factor), scaled(options_.height, factor));
    gtk_window_set_resizable(window, options_.resizable);
    gtk_window_set_decorated(window, options_.decorations);
    gtk_window_set_keep_above(window, options_.alwaysOnTop);
    gtk_window_set_skip_taskbar_hint(window, options_.skipTaskbar);
    gtk_window_set_skip_pager_hint(window, options_.skipTaskbar);
    if (options_.minWidth > 0 || options_.minHeight > 0) {
        GdkGeometry geometry{};
        geometry.min_width = scaled(options_.minWidth, factor);
        geometry.min_height = scaled(options_.minHeight, factor);
        gtk_window_set_geometry_hints(window, nullptr, &geometry, GDK_HINT_MIN_SIZE);
    }
    if (options_.center) gtk_window_set_position(window, GTK_WIN_POS_CENTER);
    if (options_.fullscreen) gtk_window_fullscreen(window);
    if (popup_) gtk_widget_set_size_request(window_, scaled(options_.width, factor), scaled(options_.height, factor));

    if (options_.transparent) {
        GdkScreen* screen = gtk_widget_get_screen(window_);
        GdkVisual* visual = gdk_screen_get_rgba_visual(screen);
        if (visual && gdk_screen_is_composited(screen)) {
            gtk_widget_set_visual(window_, visual);
            gtk_widget_set_app_paintable(window_, TRUE);
        }
    }

    g_signal_connect(window_, "delete-event", G_CALLBACK(on_delete), this);
    g_signal_connect(window_, "destroy", G_CALLBACK(on_destroy), this);
    g_signal_connect(window_, "map-event", G_CALLBACK(on_map), this);
    if (popup_) {
        g_signal_connect(window_, "key-press-event", G_CALLBACK(on_key), this);
        g_signal_connect(window_, "key-release-event", G_CALLBACK(on_key), this);
    }
    if (options_.visible) gtk_widget_show(window_);
}

void GtkHostWindow::create_page() {
    if (gone_ || view_) return;
    WebKitUserContentManager* content = webkit_user_content_manager_new();
    auto owner = owner_.lock();
    bool api = !owner || owner->page_api_enabled();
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

    view_ = new_app_web_view(content);
    g_object_unref(content);
    WebKitSettings* settings = webkit_web_view_get_settings(view_);
    webkit_settings_set_enable_developer_extras(settings, FALSE);
    webkit_settings_set_javascript_can_open_windows_automatically(settings, FALSE);
    webkit_settings_set_hardware_acceleration_policy(
        settings, pages_composited() ? WEBKIT_HARDWARE_ACCELERATION_POLICY_ALWAYS : WEBKIT_HARDWARE_ACCELERATION_POLICY_NEVER);
    if (const char* console = std::getenv("PICTORN_WEB_CONSOLE"); console && *console == '1')
        webkit_settings_set_enable_write_console_messages_to_stdout(settings, TRUE);
    if (options_.transparent) {
        GdkRGBA clear{0, 0, 0, 0};
        webkit_web_view_set_background_color(view_, &clear);
    }
    gtk_container_add(GTK_CONTAINER(window_), GTK_WIDGET(view_));
    gtk_widget_show(GTK_WIDGET(view_));
    // A window shown before its page existed gives the page its focus.
    if (gtk_widget_get_visible(window_)) gtk_widget_grab_focus(GTK_WIDGET(view_));

    g_signal_connect(view_, "load-changed", G_CALLBACK(on_load_changed), this);
    g_signal_connect(view_, "decide-policy", G_CALLBACK(on_decide_policy), this);
    g_signal_connect(view_, "script-dialog", G_CALLBACK(on_script_dialog), this);

    std::string uri = std::string(kOrigin) + options_.url;
    webkit_web_view_load_uri(view_, uri.c_str());
}

void GtkHostWindow::deliver_event(const std::string& event, const std::string& script) {
    if (gone_) return;
    if (!events_.settled()) {
        // A page without the page API never listens.
        if (auto owner = owner_.lock(); owner && owner->page_api_enabled()) events_.hold(event, script);
    } else if (events_.listens(event)) {
        evaluate(script);
    }
}

void GtkHostWindow::page_listens(const std::string& event, bool listening) {
    if (listening)
        events_.listen(event);
    else
        events_.unlisten(event);
}

void GtkHostWindow::page_settled() {
    if (gone_ || events_.settled()) return;
    for (const auto& script : events_.settle()) evaluate(script);
}

void GtkHostWindow::on_destroy(GtkWidget*, gpointer data) {
    auto* self = static_cast<GtkHostWindow*>(data);
    if (self->gone_.exchange(true)) return;
    self->grabbed_ = false;
    self->events_.drop_held();
    auto keep = self->shared_from_this();
    WindowEvent event{WindowEvent::Kind::Destroyed, false};
    self->raise_event(event);
    if (auto owner = self->owner_.lock()) owner->forget_window(self->options_.label, self);
}

gboolean GtkHostWindow::on_script_message(WebKitUserContentManager*, JSCValue* value,
                                          WebKitScriptMessageReply* reply, gpointer data) {
    auto* self = static_cast<GtkHostWindow*>(data);
    auto keep = self->shared_from_this();
    if (auto owner = self->owner_.lock())
        owner->handle_page_call(self->options_.label, value, reply);
    else
        reject_page_call(value, reply, "the application is not running");
    return TRUE;
}

void GtkHostWindow::destroy_now() {
    if (!gone_) gtk_widget_destroy(window_);
}

}  // namespace pictorn::host::gtk
