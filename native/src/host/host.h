#pragma once
// The seam between the portable program and the web-view host (GTK + WebKitGTK here;
// WebView2 would sit behind the same interface on Windows). Tests use fakes of it.
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

#include "host/assets.h"
#include "result.h"

namespace pictorn::host {

struct WindowOptions {
    std::string label;
    std::string url;  // page path inside the asset store, e.g. "overlay/overlay.html"
    std::string title;
    int width = 800;
    int height = 600;
    int minWidth = 0;  // 0: no minimum
    int minHeight = 0;
    bool resizable = true;
    bool visible = true;
    bool transparent = false;
    bool decorations = true;
    bool alwaysOnTop = false;
    bool skipTaskbar = false;
    bool fullscreen = false;
    bool center = false;
};

// What a window tells its event handler. Handlers run on the main thread.
struct WindowEvent {
    enum class Kind { CloseRequested, Destroyed };
    Kind kind = Kind::CloseRequested;
    // Set by a handler of CloseRequested to keep the window open.
    bool prevent_close = false;
};
using WindowEventHandler = std::function<void(WindowEvent& event)>;

// A web-view window. Operations may be called from any thread; off the main
// thread they are carried out on the main loop and waited for. Once the window
// is gone every operation fails.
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
    // Replaces the window's event handler (one per window).
    virtual void set_event_handler(WindowEventHandler handler) { (void)handler; }
};

using WindowPtr = std::shared_ptr<Window>;
using EventHandler = std::function<void(const nlohmann::json& payload)>;

// A file-type entry of the Save As dialog; the extension "*" stands for any file.
struct FileFilter {
    std::string name;
    std::vector<std::string> extensions;
};

struct SaveDialogOptions {
    std::string title;
    std::string start_folder;  // empty: the dialog's own default place
    std::string file_name;     // proposed name
    std::vector<FileFilter> filters;
};

struct FolderDialogOptions {
    std::string title;
    std::string start_folder;  // empty: the dialog's own default place
};

// 8-bit RGBA pixels, rows top-down without gaps.
struct RgbaImage {
    uint32_t width = 0;
    uint32_t height = 0;
    std::vector<uint8_t> rgba;
};

struct TrayMenuEntry {
    std::string id;     // empty for a separator
    std::string label;
    bool separator = false;
};

struct TrayIconEvent {
    enum class Kind { Click, DoubleClick, Enter, Move, Leave };
    enum class Button { NoButton, Left, Right, Middle };
    Kind kind = Kind::Click;
    Button button = Button::NoButton;
};

// Everything the host needs to put an icon into the notification area. The
// handlers run on the main thread.
struct TrayOptions {
    std::string id;
    RgbaImage image;
    std::string tooltip;
    std::vector<TrayMenuEntry> menu;
    bool menu_on_left_click = false;
    std::function<void(const std::string& item_id)> on_menu;
    std::function<void(const TrayIconEvent& event)> on_icon;
};

// The running application: windows by label, events, exit.
class App {
public:
    virtual ~App() = default;
    virtual WindowPtr find_window(std::string_view label) = 0;
    virtual Result<WindowPtr> build_window(const WindowOptions& options) = 0;
    // Delivers to every page listening and calls native listeners synchronously
    // on the emitting thread.
    virtual Result<void> emit(std::string_view event, const nlohmann::json& payload) = 0;
    // The same with the payload already written as JSON text, so that its members
    // reach the pages in the writer's order and a large payload is not rebuilt.
    virtual Result<void> emit_json_text(std::string_view event, const std::string& payload_json) {
        nlohmann::json payload = nlohmann::json::parse(payload_json, nullptr, false);
        if (payload.is_discarded()) return fail("event payload is not valid JSON");
        return emit(event, payload);
    }
    virtual void listen(std::string event, EventHandler handler) = 0;
    // Ends the event loop; the process then exits with this code.
    virtual void exit(int code) = 0;

    // Native dialogs, modal and without owner; they block the calling thread until
    // answered. Paths are UTF-8 (unconvertible parts become U+FFFD). nullopt: the
    // user cancelled, or the dialog could not be shown.
    virtual std::optional<std::string> save_file_dialog(const SaveDialogOptions& options) {
        (void)options;
        return std::nullopt;
    }
    virtual std::optional<std::string> pick_folder_dialog(const FolderDialogOptions& options) {
        (void)options;
        return std::nullopt;
    }
    // Puts the icon into the notification area for the rest of the process.
    virtual Result<void> create_tray(TrayOptions options) {
        (void)options;
        return fail("this host has no system tray");
    }
    // The application's default window icon, if it has one.
    virtual std::optional<RgbaImage> default_window_icon() { return std::nullopt; }
};

// One command call from a page. Exactly one of resolve/reject is called per call
// (the host ignores any later answer); both take JSON text.
struct Invocation {
    std::string command;
    nlohmann::json args = nlohmann::json::object();
    bool bytes_payload = false;  // the arguments came as raw bytes, not an object
    std::string window;          // label of the calling window
    std::function<void(std::string json)> resolve;
    std::function<void(std::string json)> reject;
};
// Returns false for a command it does not know; the host then rejects the call
// with "Command <name> not found".
using CommandHandler = std::function<bool(App& app, Invocation& call)>;

// The fixed description the host builds the application from.
struct AppContext {
    std::string product_name;
    std::string version;
    std::string identifier;  // single-instance key
    std::string csp;         // content security policy of every HTML page
    bool global_page_api = true;
    std::vector<WindowOptions> windows;  // created hidden before the setup step
    std::string shell_open_scope;        // pattern a target of the shell's open must match
    AssetStore assets;
    std::string_view window_icon_png;  // the windows' default icon; empty: none
};

using SetupStep = std::function<Result<void>(App& app)>;
using SecondInstanceHandler =
    std::function<void(App& app, std::vector<std::string> args, std::string cwd)>;

// What the builder is given, in the order it initialises them.
struct BuilderConfig {
    bool shell_open_plugin = false;
    SecondInstanceHandler on_second_instance;  // empty: no single-instance check
    SetupStep setup;
    CommandHandler commands;
};

class Builder {
public:
    virtual ~Builder() = default;
    // Builds the application from the context and runs its event loop. Gives the
    // exit code that App::exit asked for (0 for a later launch that handed over
    // to the running instance), or the error that stopped building or running.
    virtual Result<int> build_and_run(BuilderConfig config, AppContext context) = 0;
};

}  // namespace pictorn::host
