// Portable start-up rules: the command line, the manifest read into the context,
// the context thread's stack, the settings window's close rule and the hand-over.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>

#include "config/config_manager.h"
#include "fakes/fake_host.h"
#include "lib/app_context.h"
#include "lib/shell_windows.h"
#include "lib/startup.h"
#include "platform/joined_thread.h"

// The calling thread's stack size as the system reports it (thread_stack_*.cpp).
std::size_t current_thread_stack_size();

namespace {

namespace fs = std::filesystem;
using pictorn::read_command_line;

// Flags are compared byte for byte: other case, added blanks, "=value" forms, a single dash and
// stray non-UTF-8 bytes all leave both flags false. Repeating a flag or changing the order makes
// no difference.
TEST(CommandLine, FlagsMatchOnlyAsWholeArgumentsAnywhere) {
    struct Case {
        std::vector<std::string> args;
        bool silent;
        bool capture;
    } cases[] = {
        {{"pictorn"}, false, false},
        {{"pictorn", "--silent"}, true, false},
        {{"pictorn", "--capture"}, false, true},
        {{"pictorn", "--capture", "--silent"}, true, true},
        {{"pictorn", "--silent", "x", "--capture", "--capture"}, true, true},
        {{"--silent"}, true, false},  // the program's own path is scanned too
        {{"pictorn", "--SILENT", "--Capture"}, false, false},
        {{"pictorn", "--silent ", " --capture"}, false, false},
        {{"pictorn", "--silent=yes", "--capture=1"}, false, false},
        {{"pictorn", "-silent", "-capture"}, false, false},
        {{"pictorn", "--sil\xff" "ent", "--capture\xc3"}, false, false},
    };
    for (const auto& c : cases) {
        auto flags = read_command_line(c.args);
        // Printing the arguments tells which row failed, since the rows have no names.
        EXPECT_EQ(flags.silent, c.silent) << ::testing::PrintToString(c.args);
        EXPECT_EQ(flags.capture, c.capture) << ::testing::PrintToString(c.args);
    }
}

// Read in binary mode so the bytes arrive unchanged. A file that can't be opened gives empty text,
// which build_app_context reports as an error.
std::string manifest_text() {
    std::ifstream in(PICTORN_MANIFEST_FILE, std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

// Pins the values of the real manifest. Changing the manifest's identity, policy, scope or windows
// means changing the expectations here too.
TEST(AppContext, TheManifestGivesIdentityPolicyScopeAndBothWindows) {
    std::string manifest = manifest_text();
    auto context = pictorn::build_app_context({manifest, {}});
    ASSERT_TRUE(context.ok()) << context.error();
    EXPECT_EQ(context->product_name, "pictorn");
    EXPECT_EQ(context->version, "1.0.0");
    EXPECT_EQ(context->identifier, "com.quillomarten.pictorn");
    EXPECT_TRUE(context->global_page_api);
    EXPECT_EQ(context->csp,
              "default-src 'self'; script-src 'self'; style-src 'self' 'unsafe-inline'; img-src 'self' data: "
              "blob:; font-src 'self' data:; connect-src 'self'; media-src 'self' data: blob:;");
    EXPECT_EQ(context->shell_open_scope, "^((mailto:\\w+)|(tel:\\w+)|(https?://\\w+)).+");

    // Asserted rather than expected, because the lines below index both windows. The order matters
    // as well: settings comes first, overlay second.
    ASSERT_EQ(context->windows.size(), 2u);
    const auto& settings = context->windows[0];
    EXPECT_EQ(settings.label, "settings");
    EXPECT_EQ(settings.url, "settings/settings.html");
    EXPECT_EQ(settings.title, "pictorn \xe2\x80\x94 Settings");
    // Width and height are compared as a pair, so a failure prints both numbers.
    EXPECT_EQ(std::make_pair(settings.width, settings.height), std::make_pair(540, 620));
    EXPECT_EQ(std::make_pair(settings.minWidth, settings.minHeight), std::make_pair(480, 500));
    EXPECT_FALSE(settings.visible);
    EXPECT_TRUE(settings.resizable && settings.decorations);
    EXPECT_FALSE(settings.transparent || settings.alwaysOnTop || settings.skipTaskbar || settings.fullscreen ||
                 settings.center);

    const auto& overlay = context->windows[1];
    EXPECT_EQ(overlay.label, "overlay");
    EXPECT_EQ(overlay.url, "overlay/overlay.html");
    EXPECT_EQ(overlay.title, "pictorn Overlay");
    EXPECT_EQ(std::make_pair(overlay.width, overlay.height), std::make_pair(800, 600));
    EXPECT_EQ(std::make_pair(overlay.minWidth, overlay.minHeight), std::make_pair(0, 0));
    // Joined with ||, so a single flag that is wrongly set fails the line.
    EXPECT_FALSE(overlay.visible || overlay.resizable || overlay.decorations || overlay.fullscreen || overlay.center);
    EXPECT_TRUE(overlay.transparent && overlay.alwaysOnTop && overlay.skipTaskbar);
}

// The four texts are no JSON at all, JSON that isn't an object, an empty identifier, and a window
// entry without any fields. Each has to come back as an error result.
TEST(AppContext, DamagedManifestsAreErrors) {
    for (const char* manifest : {"", "[]", "{\"identifier\":\"\"}", "{\"identifier\":\"a.b\",\"app\":{\"windows\":[{}]}}"}) {
        EXPECT_FALSE(pictorn::build_app_context({manifest, {}}).ok()) << manifest;
    }
}

// 8388608 is 8 * 1024 * 1024, the 8 MiB stack of the context thread.
TEST(ContextThread, RunsWithTheStackAskedForAndIsJoined) {
    EXPECT_EQ(pictorn::kContextThreadStack, 8388608u);
    // A size other than the system's default shows that the size is honoured.
    for (std::size_t size : {std::size_t(3) * 1024 * 1024, pictorn::kContextThreadStack}) {
        std::size_t stack = 0;
        bool ran = false;
        // The thread writes to these locals by reference, which works because run_joined_thread
        // returns after the thread has ended. They can be read below without a lock for the same
        // reason.
        auto done = pictorn::platform::run_joined_thread(size, "pictorn-context", [&] {
            stack = current_thread_stack_size();
            ran = true;
        });
        ASSERT_TRUE(done.ok()) << done.error();
        EXPECT_TRUE(ran);
        // Compared exactly: 3 MiB asked for must be reported as 3145728 bytes.
        EXPECT_EQ(stack, size);
    }
}

// Gives each test a ConfigManager that stores its file in a temporary folder of its own.
class SettingsRules : public ::testing::Test {
protected:
    void SetUp() override {
        root_ = fs::temp_directory_path() / ("pictorn-rules-" + std::to_string(::testing::UnitTest::GetInstance()->random_seed()) +
                                             ::testing::UnitTest::GetInstance()->current_test_info()->name());
        // Files left from an earlier run would be read as the stored configuration, so the folder
        // is emptied before use.
        fs::remove_all(root_);
        fs::create_directories(root_);
        std::string folder = root_.string();
        pictorn::ConfigEnvironment environment;
        // Answers the Windows and the Unix names for the configuration folder alike, so the tests
        // run on both and stay away from the user's own settings. Any other variable appears
        // unset.
        environment.read_env = [folder](const char* name) -> std::optional<std::string> {
            std::string key = name;
            if (key == "APPDATA" || key == "XDG_CONFIG_HOME" || key == "HOME" || key == "USERPROFILE") return folder;
            return std::nullopt;
        };
        environment.rules = pictorn::platform::native_path_rules();
        config_ = pictorn::ConfigManager::create(environment, [](const std::string&) {});
    }
    void TearDown() override {
        // The error_code overload keeps a failed removal from throwing out of TearDown.
        std::error_code ignored;
        fs::remove_all(root_, ignored);
    }
    // A failed ASSERT leaves just this helper; the calling test carries on with the old value.
    void set_close_to_tray(bool value) {
        ASSERT_TRUE(config_->update({{"general", {{"closeToTray", value}}}}).ok());
    }
    fs::path root_;
    std::shared_ptr<pictorn::ConfigManager> config_;
};

// request_close() returns true when the rule vetoed the close. The rule is attached once and the
// setting is changed afterwards, so a value copied at attach time would fail the second half.
TEST_F(SettingsRules, CloseHidesWhileCloseToTrayIsSetReadAtEveryRequest) {
    pictorn::fakes::FakeApp app;
    auto settings = app.add_window("settings");
    settings->set_visible(true);
    pictorn::attach_settings_close_rule(settings, config_);

    EXPECT_TRUE(settings->request_close());
    EXPECT_FALSE(settings->visible());
    EXPECT_EQ(settings->operations(), std::vector<std::string>{"hide"});

    settings->fail_operation("hide");
    EXPECT_TRUE(settings->request_close());  // still vetoed though the hide failed

    set_close_to_tray(false);
    // Drops the earlier "hide" entries, so the check below sees just what the last request did.
    settings->clear_operations();
    EXPECT_FALSE(settings->request_close());
    EXPECT_TRUE(settings->operations().empty());
    // Without a veto the close goes through and the app no longer finds the window.
    EXPECT_EQ(app.find_window("settings"), nullptr);
}

// Calls the handler directly. closeToTray is still at its default of true, so a handler that took
// Destroyed for a close request would veto and hide, and both checks would notice.
TEST_F(SettingsRules, OtherWindowEventsAreIgnored) {
    pictorn::fakes::FakeWindow window("settings");
    pictorn::host::WindowEvent destroyed{pictorn::host::WindowEvent::Kind::Destroyed, false};
    pictorn::on_settings_window_event(destroyed, window, *config_);
    EXPECT_FALSE(destroyed.prevent_close);
    EXPECT_TRUE(window.operations().empty());
}

// The fake records an operation even when it is told to fail. That shows each step is still tried
// after the one before it failed, and that the event is sent last regardless.
TEST(SecondInstance, ShowsUnminimizesFocusesThenEmitsEvenAfterFailures) {
    pictorn::fakes::FakeApp app;
    auto settings = app.add_window("settings");
    settings->fail_operation("show");
    settings->fail_operation("unminimize");
    pictorn::on_second_instance(app, {"pictorn", "--capture"}, "/somewhere");
    EXPECT_EQ(settings->operations(), (std::vector<std::string>{"show", "unminimize", "set_focus"}));
    ASSERT_EQ(app.emitted().size(), 1u);
    EXPECT_EQ(app.emitted()[0].event, "settings-reopened");
    EXPECT_TRUE(app.emitted()[0].payload.is_null());
}

// The overlay is present to show that it isn't raised in place of the missing settings window, and
// that no event is sent without it.
TEST(SecondInstance, WithoutSettingsWindowDoesNothing) {
    pictorn::fakes::FakeApp app;
    auto overlay = app.add_window("overlay");
    pictorn::on_second_instance(app, {"pictorn"}, "");
    EXPECT_TRUE(app.emitted().empty());
    EXPECT_TRUE(overlay->operations().empty());
}

}  // namespace
