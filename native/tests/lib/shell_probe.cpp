// The program's start-up on the GTK host, with a window onto it for the start-up
// tests: reports on standard output what a user would see (window states, focus,
// events) and takes commands on standard input ("state", "close settings", "quit").
#include <glib-unix.h>
#include <gtk/gtk.h>
#include <unistd.h>

#include <iostream>
#include <string>
#include <vector>

#include "host/gtk/gtk_host.h"
#include "lib/startup.h"

namespace pictorn::generated {
// Called twice: once in main for the resources given to run(), and again in build_and_run, which
// puts the result over the assets in the context.
host::AssetStore shell_probe_pages();
std::string_view app_manifest();
}  // namespace pictorn::generated

namespace {

using pictorn::host::App;

// std::endl flushes after every line. Standard output on a pipe is block-buffered, so without the
// flush a test waiting for a line could wait until the probe ends.
void say(const std::string& line) { std::cout << line << std::endl; }

// A window that can't be found is "gone". A visibility query that fails counts as "hidden", so the
// answer is one of three words.
std::string window_state(App& app, const char* label) {
    auto window = app.find_window(label);
    if (!window) return "gone";
    auto visible = window->is_visible();
    return visible && *visible ? "visible" : "hidden";
}

// Must run after the setup step, which may already have shown and focused the window. The signal
// reports later changes only, so the current state is checked once after connecting.
void watch_activity(App& app) {
    auto window = app.find_window("settings");
    if (!window || !window->native_handle()) return;
    // The unary plus turns the captureless lambda into a plain function pointer, which G_CALLBACK
    // can cast.
    g_signal_connect(window->native_handle(), "notify::is-active",
                     G_CALLBACK(+[](GObject* object, GParamSpec*, gpointer) {
                         if (gtk_window_is_active(GTK_WINDOW(object))) say("settings-active");
                     }),
                     nullptr);
    if (gtk_window_is_active(GTK_WINDOW(window->native_handle()))) say("settings-active");
}

// What on_input keeps between calls: the borrowed app and the bytes of a line whose newline has
// not arrived yet.
struct Commands {
    App* app;
    std::string buffer;
};

// Splits the input into lines, however the reads cut it: "sta" followed by "te\nquit\n" runs
// "state" and then "quit". End of input or a read error removes the source, while the program
// itself goes on running.
gboolean on_input(gint fd, GIOCondition, gpointer data) {
    auto* commands = static_cast<Commands*>(data);
    char chunk[256];
    ssize_t got = read(fd, chunk, sizeof chunk);
    if (got <= 0) return G_SOURCE_REMOVE;
    commands->buffer.append(chunk, static_cast<size_t>(got));
    size_t end;
    // One read can bring several commands, so every complete line is handled before returning; a
    // rest without newline stays in the buffer.
    while ((end = commands->buffer.find('\n')) != std::string::npos) {
        std::string line = commands->buffer.substr(0, end);
        commands->buffer.erase(0, end + 1);
        App& app = *commands->app;
        if (line == "state") {
            say("state settings=" + window_state(app, "settings") + " overlay=" + window_state(app, "overlay"));
        } else if (line == "close settings") {
            if (auto window = app.find_window("settings"))
                gtk_window_close(GTK_WINDOW(window->native_handle()));
            // The close request is delivered from an idle; report after it.
            g_idle_add(+[](gpointer) -> gboolean {
                say("closed");
                return G_SOURCE_REMOVE;
            }, nullptr);
        } else if (line == "shrink settings") {
            // Asks for far less than the window's minimum; reports the size it takes.
            if (auto window = app.find_window("settings")) {
                GtkWidget* widget = GTK_WIDGET(window->native_handle());
                // Static because the handler below is a plain function and can't capture. The size
                // must be stored before connecting, since the handler compares against it.
                static int before_width = 0, before_height = 0;
                gtk_window_get_size(GTK_WINDOW(widget), &before_width, &before_height);
                // Only a change of size counts (a window manager also reports the move).
                g_signal_connect(widget, "configure-event",
                                 G_CALLBACK(+[](GtkWidget*, GdkEventConfigure* event, gpointer) -> gboolean {
                                     if (event->width != before_width || event->height != before_height)
                                         say("size " + std::to_string(event->width) + "x" +
                                             std::to_string(event->height));
                                     // FALSE lets the event go on to the other handlers, GTK's own
                                     // included.
                                     return FALSE;
                                 }),
                                 nullptr);
                (void)window->set_bounds(0, 0, 100, 100);
            }
        } else if (line == "quit") {
            app.exit(0);
        }
    }
    return G_SOURCE_CONTINUE;
}

class ProbeBuilder : public pictorn::host::Builder {
public:
    explicit ProbeBuilder(std::unique_ptr<pictorn::host::Builder> inner) : inner_(std::move(inner)) {}

    // Wraps the setup step and the command handler that run() made, swaps in the probe's pages and
    // passes the rest unchanged to the real host builder.
    pictorn::Result<int> build_and_run(pictorn::host::BuilderConfig config,
                                       pictorn::host::AppContext context) override {
        // The original is copied out before config.setup is replaced, because the wrapper has to
        // call it.
        auto setup = config.setup;
        config.setup = [setup](App& app) -> pictorn::Result<void> {
            // Reported ahead of the real setup step, so it shows the windows as the host created
            // them.
            say("before-setup settings=" + window_state(app, "settings") +
                " overlay=" + window_state(app, "overlay"));
            app.listen("settings-reopened", [](const nlohmann::json& payload) {
                say("settings-reopened " + payload.dump());
            });
            // The result is kept and returned at the end, so a failed setup still reaches the
            // host; "setup-done" is printed in either case.
            auto done = setup(app);
            watch_activity(app);
            // Static because the input source keeps this address after the setup step has
            // returned.
            static Commands commands{&app, {}};
            g_unix_fd_add(STDIN_FILENO, G_IO_IN, on_input, &commands);
            say("setup-done");
            return done;
        };
        auto commands = config.commands;
        config.commands = [commands](App& app, pictorn::host::Invocation& call) {
            // The probe's pages send their findings with this command. It is answered here and
            // does not reach the program's own handler.
            if (call.command == "probe_report") {
                say("page " + call.args.dump());
                call.resolve("null");
                return true;
            }
            if (call.command == "get_config") {
                // The old resolve is copied first, then called from the new one, so the page still
                // gets its reply after it has been printed.
                auto resolve = call.resolve;
                call.resolve = [resolve](std::string text) {
                    say("reply get_config " + text);
                    resolve(std::move(text));
                };
            }
            return commands(app, call);
        };
        context.assets = pictorn::generated::shell_probe_pages();
        return inner_->build_and_run(std::move(config), std::move(context));
    }

private:
    std::unique_ptr<pictorn::host::Builder> inner_;
};

}  // namespace

int main(int argc, char** argv) {
    std::vector<std::string> args(argv, argv + argc);
    ProbeBuilder builder(pictorn::host::gtk::create_builder(argc, argv));
    pictorn::EmbeddedResources resources{pictorn::generated::app_manifest(), pictorn::generated::shell_probe_pages()};
    // run() gets the wrapper in place of the host's builder, so the start-up being watched is the
    // program's own.
    int code = pictorn::run(builder, resources, std::move(args), std::cerr);
    say("exit " + std::to_string(code));
    return code;
}
