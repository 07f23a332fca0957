// run() and the setup step against a fake builder and a fake host: what the builder
// is given, the exit codes and their lines, and what the command line shows.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "fakes/fake_host.h"
#include "lib/startup.h"

namespace {

namespace fs = std::filesystem;
using nlohmann::json;
using pictorn::fakes::FakeApp;

// Binary mode keeps the bytes as they are in the file.
std::string manifest_text() {
    std::ifstream in(PICTORN_MANIFEST_FILE, std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

// Records what it is given; runs the setup step against a FakeApp with the manifest's
// windows when asked to.
class FakeBuilder : public pictorn::host::Builder {
public:
    // What build_and_run returns, whatever the setup step reported; a test sets it before calling
    // run().
    pictorn::Result<int> outcome = 0;
    bool run_setup = false;
    // Stays false when run() gives up before it reaches the builder.
    bool built = false;
    pictorn::host::BuilderConfig config;
    pictorn::host::AppContext context;
    FakeApp app;
    pictorn::Result<void> setup_outcome;

    pictorn::Result<int> build_and_run(pictorn::host::BuilderConfig given, pictorn::host::AppContext made) override {
        built = true;
        config = std::move(given);
        context = std::move(made);
        if (run_setup) {
            // The windows have to exist before the setup step runs, because it looks up the
            // settings window to show it.
            for (const auto& options : context.windows) app.add_window(options.label, options);
            setup_outcome = config.setup(app);
        }
        return outcome;
    }
};

// Points the program's configuration and autostart folders into a temporary folder named after the
// test, and collects run()'s error lines in err_.
class Run : public ::testing::Test {
protected:
    void SetUp() override {
        root_ = fs::temp_directory_path() /
                ("pictorn-run-" + std::string(::testing::UnitTest::GetInstance()->current_test_info()->name()));
        fs::remove_all(root_);
        fs::create_directories(root_);
        // run() reads the real process environment, so these must be set before it is called;
        // otherwise it would write to the user's own configuration and autostart folders.
        setenv("HOME", root_.c_str(), 1);
        setenv("XDG_CONFIG_HOME", (root_ / "config").c_str(), 1);
        // No display: the capture's platform calls fail quietly.
        unsetenv("DISPLAY");
        manifest_ = manifest_text();
    }
    void TearDown() override {
        std::error_code ignored;
        fs::remove_all(root_, ignored);
    }
    // An empty manifest argument stands for the real manifest, so a test that wants a damaged one
    // has to pass some text.
    int run(FakeBuilder& builder, std::vector<std::string> args = {"pictorn"}, std::string_view manifest = {}) {
        pictorn::EmbeddedResources resources{manifest.empty() ? std::string_view(manifest_) : manifest, {}};
        return pictorn::run(builder, resources, std::move(args), err_);
    }
    fs::path root_;
    std::string manifest_;
    std::ostringstream err_;
};

// Checks what run() has prepared by the time it calls the builder, then uses the command handler
// it handed over.
TEST_F(Run, HandsTheBuilderPluginsCommandsAndTheContextAndReturnsItsCode) {
    FakeBuilder builder;
    // Any number other than the default 0 and the failure code 101 would do; it shows that the
    // builder's code is passed through.
    builder.outcome = 7;
    EXPECT_EQ(run(builder), 7);
    EXPECT_TRUE(builder.config.shell_open_plugin);
    EXPECT_TRUE(static_cast<bool>(builder.config.on_second_instance));
    EXPECT_TRUE(static_cast<bool>(builder.config.setup));
    ASSERT_EQ(builder.context.windows.size(), 2u);
    EXPECT_EQ(builder.context.identifier, "com.quillomarten.pictorn");
    // Configuration and autostart came first: config.json exists, the entry follows the default.
    EXPECT_TRUE(fs::exists(root_ / "config" / "pictorn-app" / "config.json"));
    EXPECT_TRUE(fs::exists(root_ / "config" / "autostart" / "pictorn.desktop"));

    FakeApp app;
    pictorn::fakes::RecordedCall get_config("get_config", json::object());
    // run() has already returned here, so the handler must itself keep alive whatever it needs to
    // answer.
    EXPECT_TRUE(builder.config.commands(app, get_config.invocation));
    EXPECT_EQ(get_config.resolves, 1);
    EXPECT_EQ(json::parse(get_config.value)["general"]["closeToTray"], true);
    // The trailing blank makes this another name. An unknown command returns false and leaves the
    // call unanswered, so the caller can still reply to it.
    pictorn::fakes::RecordedCall unknown("get_config ", json::object());
    EXPECT_FALSE(builder.config.commands(app, unknown.invocation));
    EXPECT_EQ(unknown.resolves + unknown.rejects, 0);
}

// Covers a failure before the builder is called and one that the builder returns. Both give 101,
// and the start of the line tells them apart.
TEST_F(Run, FailuresEndWithCode101AndOneLine) {
    FakeBuilder broken_manifest;
    EXPECT_EQ(run(broken_manifest, {"pictorn"}, "{not json"), 101);
    EXPECT_FALSE(broken_manifest.built);
    // Only the start is compared, since the rest is the detail of the parse error. rfind with
    // position 0 matches at the beginning or not at all.
    EXPECT_EQ(err_.str().rfind("error while creating the generated application context: ", 0), 0u) << err_.str();

    // Both runs write to the same stream, so it is emptied for the exact comparison below.
    err_.str("");
    FakeBuilder failing;
    failing.outcome = pictorn::fail("no display");
    EXPECT_EQ(run(failing), 101);
    EXPECT_EQ(err_.str(), "error while running pictorn application: no display\n");
}

// "--SILENT" is not the flag, so that row still shows the window. With "--silent" the settings
// window must see no operation at all, whether "--capture" is present or not.
TEST_F(Run, SetupShowsSettingsUnlessSilentOrCapture) {
    struct Case {
        std::vector<std::string> args;
        std::vector<std::string> settings_operations;
    } cases[] = {
        {{"pictorn"}, {"show", "unminimize", "set_focus"}},
        {{"pictorn", "--SILENT"}, {"show", "unminimize", "set_focus"}},
        {{"pictorn", "--silent"}, {}},
        {{"pictorn", "--silent", "--capture"}, {}},
        {{"pictorn", "--capture", "--silent"}, {}},
    };
    for (const auto& c : cases) {
        FakeBuilder builder;
        builder.run_setup = true;
        EXPECT_EQ(run(builder, c.args), 0);
        // Checked apart from the exit code, because the fake builder returns its own outcome even
        // when the setup step fails.
        EXPECT_TRUE(builder.setup_outcome.ok()) << builder.setup_outcome.error();
        auto settings = builder.app.window("settings");
        ASSERT_NE(settings, nullptr);
        EXPECT_EQ(settings->operations(), c.settings_operations) << ::testing::PrintToString(c.args);
        // The close rule and both listeners have to be in place on a silent start too, when
        // nothing is shown.
        EXPECT_TRUE(settings->has_event_handler());
        auto listened = builder.app.listened_events();
        EXPECT_NE(std::find(listened.begin(), listened.end(), "trigger-capture"), listened.end());
        EXPECT_NE(std::find(listened.begin(), listened.end(), "open-screenshot-folder"), listened.end());
    }
}

}  // namespace
