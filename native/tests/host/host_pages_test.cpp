// The GTK host serving test pages from a test asset store, under a private X display:
// the page API, command transport, events, 404s, MIME types and the content policy.
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <string>

#include <gtk/gtk.h>

#include "host/gtk/gtk_host.h"
#include "host/page_scripts.h"

namespace pictorn::generated {
host::AssetStore host_test_pages();
}

namespace {

using nlohmann::json;
using pictorn::host::App;
using pictorn::host::Invocation;

const char* kPolicy =
    "default-src 'self'; script-src 'self'; style-src 'self' 'unsafe-inline'; img-src 'self' data: "
    "blob:; font-src 'self' data:; connect-src 'self'; media-src 'self' data: blob:;";

struct Session {
    std::map<std::string, json> reports;
    bool hidden_before_setup = false;
    int windows_at_setup = 0;
    std::vector<json> native_pings;
    std::string opened_fifo;
    bool keys_placed = false;
    bool key_sent = false;
    bool hidden_at_once = false;
    bool off_screen_once_hidden = false;
    pictorn::Result<int> outcome = pictorn::fail("not run");
};

// A handler for https links in private XDG folders: it writes each address it is
// given into a FIFO that the test reads.
std::string prepare_link_handler() {
    char pattern[] = "/tmp/pictorn-host-XXXXXX";
    std::string root = mkdtemp(pattern);
    std::filesystem::create_directories(root + "/data/applications");
    std::filesystem::create_directories(root + "/config");
    std::string fifo = root + "/opened";
    mkfifo(fifo.c_str(), 0600);
    std::ofstream(root + "/open-probe") << "#!/bin/sh\necho \"$1\" > " << fifo << "\n";
    std::filesystem::permissions(root + "/open-probe", std::filesystem::perms::owner_all);
    std::ofstream(root + "/data/applications/pictorn-open-probe.desktop")
        << "[Desktop Entry]\nType=Application\nName=Open probe\nExec=" << root
        << "/open-probe %u\nMimeType=x-scheme-handler/https;\nNoDisplay=true\n";
    std::ofstream(root + "/config/mimeapps.list")
        << "[Default Applications]\nx-scheme-handler/https=pictorn-open-probe.desktop\n";
    setenv("XDG_DATA_HOME", (root + "/data").c_str(), 1);
    setenv("XDG_DATA_DIRS", (root + "/data").c_str(), 1);
    setenv("XDG_CONFIG_HOME", (root + "/config").c_str(), 1);
    return fifo;
}

Session run_session() {
    Session session;
    session.opened_fifo = prepare_link_handler();
    pictorn::host::AppContext context;
    context.product_name = "pictorn-host-test";
    context.version = "1.0.0";
    context.identifier = "com.quillomarten.pictorn.hosttest";
    context.csp = kPolicy;
    context.shell_open_scope = "^((mailto:\\w+)|(tel:\\w+)|(https?://\\w+)).+";
    context.assets = pictorn::generated::host_test_pages();
    for (const char* page : {"api", "csp", "keys"}) {
        pictorn::host::WindowOptions options;
        options.label = page;
        options.url = std::string(page) + ".html";
        options.title = page;
        options.visible = false;
        if (options.label == "keys") {
            // The overlay's kind of window: no frame, on top, off the taskbar.
            options.decorations = false;
            options.alwaysOnTop = true;
            options.skipTaskbar = true;
            options.transparent = true;
            options.resizable = false;
        }
        context.windows.push_back(options);
    }

    pictorn::host::BuilderConfig config;
    config.shell_open_plugin = true;
    config.setup = [&](App& app) -> pictorn::Result<void> {
        auto api = app.find_window("api");
        auto csp = app.find_window("csp");
        auto keys = app.find_window("keys");
        session.windows_at_setup = (api ? 1 : 0) + (csp ? 1 : 0) + (keys ? 1 : 0);
        session.hidden_before_setup = api && csp && keys && !api->is_visible().value() &&
                                      !csp->is_visible().value() && !keys->is_visible().value();
        app.listen("ping", [&](const json& payload) { session.native_pings.push_back(payload); });
        // Emitted before the pages have loaded: held for them.
        (void)app.emit("early", json{{"held", true}});
        return {};
    };
    App* running = nullptr;
    config.commands = [&](App&, Invocation& call) -> bool {
        if (call.command == "echo") {
            call.resolve(call.bytes_payload ? json{{"bytes", true}}.dump() : call.args.dump());
            return true;
        }
        if (call.command == "fail") {
            call.reject(json("it failed").dump());
            return true;
        }
        if (call.command == "report") {
            std::string name = call.args.value("name", "");
            session.reports[name] = call.args.value("value", json());
            call.resolve("null");
            if (name == "ready") {
                (void)running->emit("ping", json{{"n", 1}, {"text", "\u00e9"}});
                (void)running->emit("again", json{{"n", 2}});
            }
            if (name == "keys-ready") {
                auto keys = running->find_window("keys");
                session.keys_placed = keys->set_bounds(10, 20, 300, 200).ok();
                (void)keys->show();
                (void)keys->set_focus();
            }
            if (name == "keys-focused") {
                // A key typed on the display, as the user would, once the page has the focus.
                session.key_sent = std::system("xdotool key k &") == 0;
            }
            if (name == "key") {
                // Hidden from the request on, although the window waits for the page's
                // frames before it goes; a question about it ends the wait.
                auto keys = running->find_window("keys");
                (void)keys->hide();
                pictorn::Result<bool> visible = keys->is_visible();
                session.hidden_at_once = visible.ok() && !*visible;
                auto* widget = static_cast<GtkWidget*>(keys->native_handle());
                session.off_screen_once_hidden = widget && !gtk_widget_get_mapped(widget);
            }
            if (session.reports.count("done") && session.reports.count("csp-done") && session.reports.count("key"))
                running->exit(7);
            return true;
        }
        return false;
    };
    auto setup = config.setup;
    config.setup = [&, setup](App& app) {
        running = &app;
        return setup(app);
    };

    static char name[] = "host_pages_test";
    char* argv[] = {name, nullptr};
    auto builder = pictorn::host::gtk::create_builder(1, argv);
    session.outcome = builder->build_and_run(std::move(config), std::move(context));
    return session;
}

class HostPages : public ::testing::Test {
protected:
    static void SetUpTestSuite() { session_ = new Session(run_session()); }
    static void TearDownTestSuite() {
        std::error_code ignored;
        std::filesystem::remove_all(std::filesystem::path(session_->opened_fifo).parent_path(), ignored);
        delete session_;
    }
    static const json& report(const std::string& name) {
        static const json none;
        auto found = session_->reports.find(name);
        return found == session_->reports.end() ? none : found->second;
    }
    static Session* session_;
};
Session* HostPages::session_ = nullptr;

TEST_F(HostPages, RunsUntilExitAndReturnsItsCode) {
    ASSERT_TRUE(session_->outcome.ok()) << session_->outcome.error();
    EXPECT_EQ(*session_->outcome, 7);
}

TEST_F(HostPages, WindowsExistHiddenBeforeSetup) {
    EXPECT_EQ(session_->windows_at_setup, 3);
    EXPECT_TRUE(session_->hidden_before_setup);
}

TEST_F(HostPages, PageApiIsOneFrozenGlobal) {
    EXPECT_EQ(report("shape"), json::parse(R"({"frozen":true,"invoke":"function","listen":"function",
        "open":"function","replaceable":false})"));
}

TEST_F(HostPages, CommandRepliesAndRejections) {
    struct Case {
        const char* report;
        const char* expected;
    } cases[] = {
        {"echo", R"({"resolved":{"text":"h\u00e9llo","n":3}})"},
        {"no-args", R"({"resolved":{}})"},
        {"unknown", R"({"rejected":"Command ECHO not found","type":"string"})"},
        {"fail", R"({"rejected":"it failed","type":"string"})"},
        {"bytes", R"({"resolved":{"bytes":true}})"},
        {"shell-refused", R"({"rejected":"Not allowed to open file:///etc/passwd","type":"string"})"},
        // Refused before anything walks the nesting; 256 levels, the message counted, still pass.
        {"deep", R"({"resolved":{"ok":false,"error":"invalid command message: nested deeper than 256 levels"}})"},
        {"nested", R"({"resolved":true})"},
    };
    for (const auto& c : cases) EXPECT_EQ(report(c.report), json::parse(c.expected)) << c.report;
}

TEST_F(HostPages, ServesStoreWithTypesNotFoundAndPolicy) {
    EXPECT_EQ(report("missing"), json::parse(R"({"resolved":404})"));
    // Paths that do not decode are not found, though the store has an index page.
    EXPECT_EQ(report("undecodable"), json::parse(R"({"resolved":[404,404,404,200]})"));
    EXPECT_EQ(report("css"), json::parse(R"({"resolved":"text/css"})"));
    std::string policy = report("html-csp").value("resolved", "");
    std::string expected = pictorn::host::csp_with_script_sources(
        kPolicy, {pictorn::host::script_hash_source(pictorn::host::page_api_script()),
                  pictorn::host::script_hash_source(pictorn::host::shell_link_script())});
    EXPECT_EQ(policy, expected);
}

TEST_F(HostPages, EventsReachPagesAndNativeListeners) {
    EXPECT_EQ(report("early"), json::parse(R"({"resolved":{"held":true}})"));
    EXPECT_EQ(report("ping"), json::parse(R"({"resolved":{"event":"ping","payload":{"n":1,"text":"\u00e9"}}})"));
    EXPECT_EQ(report("again"), json::parse(R"({"resolved":{"n":2}})"));
    ASSERT_EQ(session_->native_pings.size(), 1u);
    EXPECT_EQ(session_->native_pings[0], json::parse(R"({"n":1,"text":"\u00e9"})"));
}

TEST_F(HostPages, PolicyRefusesInlineAndRemoteScriptsButLoadsDataImages) {
    const json& csp = report("csp");
    EXPECT_EQ(csp.value("inlineRan", true), false);
    EXPECT_EQ(csp.value("remoteRan", true), false);
    EXPECT_EQ(csp.value("dataImage", false), true);
    EXPECT_EQ(csp["violations"], json::parse(R"(["script-src-elem http://127.0.0.1:9/remote.js","script-src-elem inline"])"));
}

TEST_F(HostPages, NewWindowLinksOpenThroughTheShellUnlessCancelled) {
    // Blocks until the handler has been started with the first address it was given.
    std::ifstream opened(session_->opened_fifo);
    std::string address;
    std::getline(opened, address);
    EXPECT_EQ(address, "https://example.com/opened");
}

TEST_F(HostPages, FramelessOnTopWindowTakesTheKeyboardWhenShown) {
    EXPECT_TRUE(session_->keys_placed);
    EXPECT_TRUE(session_->key_sent);
    EXPECT_EQ(report("key"), "k");
    EXPECT_TRUE(session_->hidden_at_once);
    EXPECT_TRUE(session_->off_screen_once_hidden);
}

}  // namespace
