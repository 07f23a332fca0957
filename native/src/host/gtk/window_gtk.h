#pragma once
// One web-view window: a GtkWindow holding a WebKitWebView with its own content
// manager, so the host knows which window a page call comes from.
#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

#include <atomic>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "host/host.h"
#include "host/page_events.h"

namespace pictorn::host::gtk {

class GtkHostWindow;

// What a window needs from the application that holds it (main thread).
class WindowOwner {
public:
    virtual ~WindowOwner() = default;
    virtual bool page_api_enabled() const = 0;
    virtual void handle_page_call(const std::string& window_label, JSCValue* message,
                                  WebKitScriptMessageReply* reply) = 0;
    virtual void forget_window(const std::string& label, const GtkHostWindow* window) = 0;
};

class GtkHostWindow : public Window, public std::enable_shared_from_this<GtkHostWindow> {
public:
    GtkHostWindow(std::weak_ptr<WindowOwner> owner, WindowOptions options);
    ~GtkHostWindow() override;

    // Main thread only. The window first, its page (web view and load) after.
    void create();
    void create_page();
    // An event's script, run only if the page listens to the event; held while
    // the page loads.
    void deliver_event(const std::string& event, const std::string& script);
    // The page API's reports: listen, unlisten, settled.
    void page_listens(const std::string& event, bool listening);
    void page_settled();
    void destroy_now();
    bool shown_now() const { return !gone_ && gtk_widget_get_visible(window_); }

    const std::string& label() const override { return options_.label; }
    Result<bool> is_visible() override;
    Result<void> show() override;
    Result<void> hide() override;
    Result<void> unminimize() override;
    Result<void> set_focus() override;
    Result<void> set_always_on_top(bool on_top) override;
    void* native_handle() override { return gone_ ? nullptr : window_; }
    Result<void> set_bounds(int32_t x, int32_t y, int32_t width, int32_t height) override;
    void set_event_handler(WindowEventHandler handler) override;

private:
    struct PageStep;

    template <class T, class F>
    Result<T> on_main_call(F work);
    void raise_event(WindowEvent& event);
    void focus();
    void hide_after_page_frames();
    void unmap_now();
    void release_upload_pool();
    void map_unseen();
    void warm_up_compositor();
    void end_warm_up();
    void set_x_shape_empty(bool empty);
    void reveal_after_page_frames();
    void uncover();
    // `arguments` (a{sv}, may be null) is consumed.
    void after_page_script(const char* script, GVariant* arguments, guint wait_ms,
                           unsigned GtkHostWindow::*serial_of, void (GtkHostWindow::*step)());
    void take_grab();
    void try_grab();
    void release_grab();
    void evaluate(const std::string& script);

    static gboolean on_delete(GtkWidget*, GdkEvent*, gpointer data);
    static void on_destroy(GtkWidget*, gpointer data);
    static gboolean on_map(GtkWidget*, GdkEvent*, gpointer data);
    static gboolean on_key(GtkWidget*, GdkEventKey* event, gpointer data);
    static gboolean on_grab_retry(gpointer data);
    static void on_load_changed(WebKitWebView*, WebKitLoadEvent load, gpointer data);
    static gboolean on_decide_policy(WebKitWebView*, WebKitPolicyDecision* decision,
                                     WebKitPolicyDecisionType type, gpointer);
    static gboolean on_script_dialog(WebKitWebView*, WebKitScriptDialog* dialog, gpointer data);
    static gboolean on_script_message(WebKitUserContentManager*, JSCValue* value,
                                      WebKitScriptMessageReply* reply, gpointer data);
    static void on_page_script_done(GObject* view, GAsyncResult* result, gpointer data);
    static gboolean on_page_wait_over(gpointer data);

    std::weak_ptr<WindowOwner> owner_;
    WindowOptions options_;
    bool popup_ = false;
    GtkWidget* window_ = nullptr;
    WebKitWebView* view_ = nullptr;
    std::atomic<bool> gone_{false};
    bool grabbed_ = false;
    bool grab_retry_pending_ = false;  // main thread
    static constexpr guint kGrabRetryMs = 50;
    // Main thread: key codes whose press went to a shortcut while the grab was
    // held; their releases are the shortcut's too.
    std::vector<guint16> shortcut_keys_down_;
    unsigned hide_serial_ = 0;  // main thread; each show and hide ends the hides waiting before it
    // Popups only (main thread): `shown_` is what is_visible reports, from a
    // show request until a hide request; `unseen_` means mapped
    // with an empty shape, so the page paints while nothing of it is seen.
    bool shown_ = false;
    bool unseen_ = false;
    unsigned reveal_serial_ = 0;  // each reveal, hide and unmap ends the reveals waiting before it
    bool page_ready_ = false;
    PageEvents events_;
    std::mutex handler_mutex_;
    WindowEventHandler handler_;
};

}  // namespace pictorn::host::gtk
