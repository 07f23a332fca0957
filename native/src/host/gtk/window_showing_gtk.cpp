// How a popup is hidden and shown: unmapped only after the page's last frames,
// shown unseen until a frame of the current capture is in.
#include "host/gtk/window_gtk.h"

#include "host/gtk/compositing_gtk.h"

#include <X11/extensions/shape.h>
#include <gdk/gdkx.h>

namespace pictorn::host::gtk {

// The web view keeps the last frame it painted while its window is hidden and
// starts the next showing from it; and a key the page leaves unhandled comes
// back from the web process to GTK, which drops it once the window is
// unmapped, after which the web view hands the next key press to GTK instead
// of the page. So a popup is unmapped only after two more page frames:
// by then its close has painted the emptied page and the web process has
// answered the input it was handling. A page that does not answer is hidden
// after kHideWaitMs.
namespace {
constexpr guint kHideWaitMs = 500;
constexpr guint kRevealWaitMs = 500;
constexpr const char* kTwoFrames =
    "await new Promise((done) => requestAnimationFrame(() => requestAnimationFrame(done)));";
// Past `frames` page frames: the timer runs once the last of them has been
// painted and sent.
constexpr const char* kFramesPainted =
    "await new Promise((done) => { let left = frames;"
    " const next = () => (--left ? requestAnimationFrame(next) : setTimeout(done, 0));"
    " requestAnimationFrame(next); });";
// A composited page hands its frames to a thread of its own, which gets them
// to the web view some frames late: measured, once four more frames have been
// painted the frame asked about is always in (three were not always enough).
constexpr int kCompositedFrames = 4;

GVariant* frames_argument(int frames) {
    GVariantDict arguments;
    g_variant_dict_init(&arguments, nullptr);
    g_variant_dict_insert(&arguments, "frames", "i", frames);
    return g_variant_dict_end(&arguments);
}
}  // namespace

// A step that waits for the page: it runs once the page's script has finished
// or after its wait, whichever comes first, unless the window is gone or the
// serial it belongs to has moved on (each step moves its own serial on).
struct GtkHostWindow::PageStep {
    std::weak_ptr<GtkHostWindow> window;
    unsigned GtkHostWindow::*serial_of;
    unsigned serial;
    void (GtkHostWindow::*step)();
    static void release(gpointer data) { delete static_cast<PageStep*>(data); }
    void run() const {
        auto self = window.lock();
        if (self && !self->gone_ && (*self).*serial_of == serial) ((*self).*step)();
    }
};

void GtkHostWindow::after_page_script(const char* script, GVariant* arguments, guint wait_ms,
                                      unsigned GtkHostWindow::*serial_of, void (GtkHostWindow::*step)()) {
    auto pending = [&] { return new PageStep{weak_from_this(), serial_of, this->*serial_of, step}; };
    webkit_web_view_call_async_javascript_function(view_, script, -1, arguments, nullptr, nullptr, nullptr,
                                                   on_page_script_done, pending());
    g_timeout_add_full(G_PRIORITY_DEFAULT, wait_ms, on_page_wait_over, pending(), PageStep::release);
}

void GtkHostWindow::on_page_script_done(GObject* view, GAsyncResult* result, gpointer data) {
    GError* error = nullptr;
    if (JSCValue* value = webkit_web_view_call_async_javascript_function_finish(WEBKIT_WEB_VIEW(view), result, &error))
        g_object_unref(value);
    g_clear_error(&error);
    auto* pending = static_cast<PageStep*>(data);
    pending->run();
    PageStep::release(pending);
}

gboolean GtkHostWindow::on_page_wait_over(gpointer data) {
    static_cast<PageStep*>(data)->run();
    return G_SOURCE_REMOVE;
}

void GtkHostWindow::hide_after_page_frames() {
    ++hide_serial_;
    if (!popup_ || !page_ready_ || !view_ || !gtk_widget_get_visible(window_)) {
        unmap_now();
        return;
    }
    after_page_script(kTwoFrames, nullptr, kHideWaitMs, &GtkHostWindow::hide_serial_, &GtkHostWindow::unmap_now);
}

void GtkHostWindow::unmap_now() {
    ++hide_serial_;
    ++reveal_serial_;
    release_grab();
    gtk_widget_hide(window_);
    if (unseen_) {
        unseen_ = false;
        set_x_shape_empty(false);
    }
    release_upload_pool();
}

// cairo uploads pictures to the X server through a shared-memory pool (one
// segment, eight times the largest upload: 256 MiB for a 4K frame) and keeps
// every page of it that an upload touched; it destroys a pool only when an
// allocation finds it wholly free. A hidden popup uploads nothing, so once the
// server has taken its last frame, one small image made and dropped lets
// cairo destroy the pool (the next showing makes a fresh one).
void GtkHostWindow::release_upload_pool() {
    GdkWindow* gdk_window = gtk_widget_get_window(window_);
    if (!gdk_window || !GDK_IS_X11_WINDOW(gdk_window)) return;
    XSync(GDK_WINDOW_XDISPLAY(gdk_window), False);
    cairo_surface_destroy(gdk_window_create_similar_image_surface(gdk_window, CAIRO_FORMAT_ARGB32, 16, 16, 1));
}

// Shaped on the X server only: GDK still takes the window as whole, so GTK
// draws it and hands the pointer to the page (a press right after the hot key
// starts the selection), while nothing of it reaches the screen.
void GtkHostWindow::set_x_shape_empty(bool empty) {
    GdkWindow* gdk_window = gtk_widget_get_window(window_);
    if (!gdk_window || !GDK_IS_X11_WINDOW(gdk_window)) return;
    Display* display = GDK_WINDOW_XDISPLAY(gdk_window);
    if (empty) {
        XShapeCombineRectangles(display, GDK_WINDOW_XID(gdk_window), ShapeBounding, 0, 0, nullptr, 0, ShapeSet,
                                YXBanded);
    } else {
        XShapeCombineMask(display, GDK_WINDOW_XID(gdk_window), ShapeBounding, 0, 0, None, ShapeSet);
    }
}

// A popup is shown in two steps: mapped with an empty shape, so that its web
// view counts as visible and the page paints a frame of the new capture while
// the screen keeps showing what lies below; then uncovered once that frame is
// in. A window shown straight from unmapped would put up the web view's last
// frame, an earlier capture, until the page's next frame arrived, and would
// push the full picture twice.
void GtkHostWindow::map_unseen() {
    gtk_widget_realize(window_);
    set_x_shape_empty(true);
    unseen_ = true;
    gtk_widget_show(window_);
}

// A composited page's compositor starts up with the page's first showing, and
// the frames of that showing came later than any frame count tells: the
// uncovered window showed GTK's grey background first in most starts. So once
// the page has loaded, the popup is mapped unseen for a few frames, without
// taking keys or pointer, and unmapped again; a showing meanwhile takes it over.
void GtkHostWindow::warm_up_compositor() {
    if (!popup_ || !pages_composited() || shown_ || gtk_widget_get_visible(window_)) return;
    map_unseen();
    ++reveal_serial_;
    after_page_script(kFramesPainted, frames_argument(kCompositedFrames), kRevealWaitMs,
                      &GtkHostWindow::reveal_serial_, &GtkHostWindow::end_warm_up);
}

void GtkHostWindow::end_warm_up() {
    if (!shown_) unmap_now();
}

// The page asks for the reveal in its animation frame, before that frame is
// painted. A timer set in the page's next frame runs once that frame has been
// painted and sent here, and the page's messages and frames travel in order:
// when its answer arrives, the frame holding the current capture is in, and
// uncovering the window shows it, in one push (a composited page's frame only
// four frames later). A page that does not answer is uncovered after kRevealWaitMs.
void GtkHostWindow::reveal_after_page_frames() {
    ++reveal_serial_;
    after_page_script(kFramesPainted, frames_argument(pages_composited() ? kCompositedFrames : 1), kRevealWaitMs,
                      &GtkHostWindow::reveal_serial_, &GtkHostWindow::uncover);
}

void GtkHostWindow::uncover() {
    if (!unseen_ || !shown_) return;
    ++reveal_serial_;
    unseen_ = false;
    set_x_shape_empty(false);
}

}  // namespace pictorn::host::gtk
