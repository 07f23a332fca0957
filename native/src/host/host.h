#pragma once
// The seam between the portable program and the web-view host (GTK + WebKitGTK here;
// WebView2 would sit behind the same interface on Windows). Tests use fakes of it.
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

#include "result.h"

namespace pictorn::host {

struct WindowOptions {
    std::string label;
    std::string url;  // page path inside the asset store, e.g. "overlay/overlay.html"
    std::string title;
    int width = 800;
    int height = 600;
    bool resizable = true;
    bool visible = true;
    bool transparent = false;
    bool decorations = true;
    bool alwaysOnTop = false;
    bool skipTaskbar = false;
    bool fullscreen = false;
    bool center = false;
};

// A web-view window. Operations may be called from any thread; off the main
// thread they are carried out on the main loop and waited for.
class Window {
public:
    virtual ~Window() = default;
    virtual const std::string& label() const = 0;
    virtual Result<bool> is_visible() = 0;
    virtual Result<void> show() = 0;
    virtual Result<void> hide() = 0;
    virtual Result<void> unminimize() = 0;
    virtual Result<void> set_focus() = 0;
    virtual Result<void> set_always_on_top(bool on_top) = 0;
    // HWND on Windows, GtkWindow* on Linux; null when the window has none.
    virtual void* native_handle() = 0;
    // Moves and sizes the window so that its page area covers exactly this
    // rectangle of the screen (physical pixels). Hosts without it say so.
    virtual Result<void> set_bounds(int32_t x, int32_t y, int32_t width, int32_t height) {
        (void)x, (void)y, (void)width, (void)height;
        return fail("set_bounds is not supported by this host");
    }
};

using WindowPtr = std::shared_ptr<Window>;
using EventHandler = std::function<void(const nlohmann::json& payload)>;

// The running application: windows by label, events, exit.
class App {
public:
    virtual ~App() = default;
    virtual WindowPtr find_window(std::string_view label) = 0;
    virtual Result<WindowPtr> build_window(const WindowOptions& options) = 0;
    // Delivers to every page listening and calls native listeners synchronously
    // on the emitting thread.
    virtual Result<void> emit(std::string_view event, const nlohmann::json& payload) = 0;
    virtual void listen(std::string event, EventHandler handler) = 0;
    virtual void exit(int code) = 0;
};

}  // namespace pictorn::host
