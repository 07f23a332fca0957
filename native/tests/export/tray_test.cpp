// The tray: icon, menu entries and their order, what each click and icon event
// raises, and the two native listeners.
#include <gtest/gtest.h>

#include "config/config_manager.h"
#include "export_test_support.h"
#include "fakes/export_fake_host.h"
#include "lib/tray.h"

namespace {

using nlohmann::json;
using pictorn::fakes::DialogFakeApp;
using pictorn::host::TrayIconEvent;
using pictorn::testing::ScratchFolder;
namespace platform = pictorn::platform;

// The services capture this object and the tray handlers keep using them, so it has to live until
// the last click of a test.
struct Recorder {
    std::vector<std::string> captures;
    std::vector<std::string> opened;
    int before_exit = 0;
    // Set to false to make the built-in picture fail to decode, which leads setup to the window
    // icon.
    bool decodes = true;

    pictorn::TrayServices services() {
        pictorn::TrayServices s;
        s.decode_image = [this](std::span<const uint8_t> bytes) -> pictorn::Result<pictorn::host::RgbaImage> {
            if (!decodes) return pictorn::fail("Image decode error: broken");
            // The built-in picture is a PNG file.
            EXPECT_GE(bytes.size(), 8u);
            // The PNG signature has the letter P as its second byte, after 0x89.
            EXPECT_EQ(bytes[1], 'P');
            // The size of 32 differs from the 16 of the window icon in the fallback test, so the
            // width tells which picture was used.
            return pictorn::host::RgbaImage{32, 32, std::vector<uint8_t>(32 * 32 * 4, 1)};
        };
        s.begin_capture = [this](pictorn::host::App&, const pictorn::AppConfig&, std::string_view mode) {
            // The mode arrives as a view, so it is copied to stay valid after the call.
            captures.emplace_back(mode);
            return pictorn::Result<void>(pictorn::fail("a capture is under way"));  // dropped silently
        };
        s.open_local_path = [this](const std::string& target) {
            // The target is recorded although the answer is false, so the listener test can check
            // it without a shell.
            opened.push_back(target);
            return false;
        };
        s.before_exit = [this] { ++before_exit; };
        return s;
    }
};

// Any variable the manager asks for gets the same folder, so its settings stay inside the test's
// scratch folder and the user's own are not read.
std::shared_ptr<pictorn::ConfigManager> config_in(const std::string& folder) {
    pictorn::ConfigEnvironment env;
    env.read_env = [folder](const char*) -> std::optional<std::string> { return folder; };
    env.rules = platform::native_path_rules();
    return pictorn::ConfigManager::create(env, [](const std::string&) {});
}

TEST(Tray, SetupBuildsTheIconAndMenu) {
    DialogFakeApp app;
    Recorder recorder;
    ASSERT_TRUE(pictorn::setup_tray(app, recorder.services()));
    auto tray = app.tray();
    ASSERT_TRUE(tray);
    EXPECT_EQ(tray->id, "pictorn-tray");
    EXPECT_EQ(tray->tooltip, "pictorn \u2014 by Quillomarten");
    // The menu stays closed on a left click, which leaves the left double click free to start a
    // capture.
    EXPECT_FALSE(tray->menu_on_left_click);
    EXPECT_EQ(tray->image.width, 32u);
    std::vector<std::string> entries;
    // Separators become "-" and entries id=label, so one comparison covers the ids, the labels and
    // their order.
    for (const auto& entry : tray->menu) entries.push_back(entry.separator ? "-" : entry.id + "=" + entry.label);
    EXPECT_EQ(entries, (std::vector<std::string>{
                           "capture_region=Capture Region (PrtSc)",
                           "capture_fullscreen=Capture Full Screen (Ctrl+PrtSc)",
                           "capture_window=Capture Active Window (Alt+PrtSc)",
                           "-",
                           "open_folder=Open Screenshot Folder",
                           "open_settings=Settings",
                           "-",
                           "exit_app=Exit pictorn",
                       }));
}

TEST(Tray, IconFallsBackToTheWindowIconOrFails) {
    Recorder recorder;
    // The services read this flag when a picture is decoded, so it governs each setup that follows
    // until it is changed.
    recorder.decodes = false;
    DialogFakeApp with_icon;
    with_icon.set_default_window_icon(pictorn::host::RgbaImage{16, 16, std::vector<uint8_t>(16 * 16 * 4, 9)});
    ASSERT_TRUE(pictorn::setup_tray(with_icon, recorder.services()));
    EXPECT_EQ(with_icon.tray()->image.width, 16u);

    DialogFakeApp without_icon;
    auto failed = pictorn::setup_tray(without_icon, recorder.services());
    ASSERT_FALSE(failed);
    EXPECT_EQ(failed.error(), "Failed to load tray icon asset");
    // A failed setup must not leave a tray without a picture behind.
    EXPECT_FALSE(without_icon.tray());

    DialogFakeApp refusing;
    refusing.fail_create_tray("No system tray is available on this display");
    // Decoding works again, so the error can only come from creating the tray, and it is passed on
    // unchanged.
    recorder.decodes = true;
    failed = pictorn::setup_tray(refusing, recorder.services());
    ASSERT_FALSE(failed);
    EXPECT_EQ(failed.error(), "No system tray is available on this display");
}

TEST(Tray, MenuClicksRaiseTheirEvents) {
    DialogFakeApp app;
    Recorder recorder;
    ASSERT_TRUE(pictorn::setup_tray(app, recorder.services()));
    auto tray = *app.tray();
    // Exit_App differs from the real id only in its capitals and must do nothing: ids are matched
    // exactly. Together with the unknown id it must neither emit an event nor end the app.
    for (const char* id : {"capture_region", "capture_fullscreen", "capture_window", "open_folder", "Exit_App",
                           "unknown", "open_settings"})
        tray.on_menu(id);
    std::vector<std::string> emitted;
    for (const auto& event : app.emitted()) emitted.push_back(event.event + " " + event.payload.dump());
    // Settings without a settings window (closed for good) emits nothing.
    EXPECT_EQ(emitted, (std::vector<std::string>{
                           "trigger-capture \"region\"",
                           "trigger-capture \"fullscreen\"",
                           "trigger-capture \"window\"",
                           "open-screenshot-folder null",
                       }));
    // The exit code is still unset, which shows that the id with capitals did not count as an
    // exit.
    EXPECT_EQ(app.exit_code(), std::nullopt);

    auto settings = app.add_window("settings");
    // A failing show must not stop the rest: the window is still unminimized and focused, and the
    // event is still emitted.
    settings->fail_operation("show");
    tray.on_menu("open_settings");
    EXPECT_EQ(settings->operations(), (std::vector<std::string>{"show", "unminimize", "set_focus"}));
    EXPECT_EQ(app.emitted().back().event, "settings-reopened");
    EXPECT_TRUE(app.emitted().back().payload.is_null());

    app.fail_emit("emit failed");  // ignored
    tray.on_menu("capture_region");
    // Follows a click whose event could not be emitted, so it also shows that such a failure
    // leaves the menu working.
    tray.on_menu("exit_app");
    // The hook has to run exactly once on the way out, and the app ends with code 0.
    EXPECT_EQ(recorder.before_exit, 1);
    EXPECT_EQ(app.exit_code(), 0);
}

TEST(Tray, OnlyALeftDoubleClickCaptures) {
    DialogFakeApp app;
    Recorder recorder;
    ASSERT_TRUE(pictorn::setup_tray(app, recorder.services()));
    auto tray = *app.tray();
    using Kind = TrayIconEvent::Kind;
    using Button = TrayIconEvent::Button;
    // The only event that counts comes last. Each one before it has the wrong kind, the wrong
    // button or both, so a single emission at the end proves they were ignored.
    const TrayIconEvent events[] = {
        {Kind::Click, Button::Left},         {Kind::Click, Button::Right},  {Kind::DoubleClick, Button::Middle},
        {Kind::DoubleClick, Button::Right},  {Kind::Enter, Button::NoButton}, {Kind::Move, Button::NoButton},
        {Kind::Leave, Button::NoButton},     {Kind::DoubleClick, Button::Left},
    };
    for (const auto& event : events) tray.on_icon(event);
    ASSERT_EQ(app.emitted().size(), 1u);
    EXPECT_EQ(app.emitted()[0].event, "trigger-capture");
    EXPECT_EQ(app.emitted()[0].payload, json("region"));
}

TEST(TrayListeners, TriggerCaptureModes) {
    ScratchFolder home;
    auto config = config_in(home.path());
    DialogFakeApp app;
    Recorder recorder;
    // Text is handed on as it is, even when it names no known mode. Null, a number or an object
    // falls back to "region"; the mode inside the object is not looked at.
    const std::pair<json, const char*> payloads[] = {
        {json("fullscreen"), "fullscreen"}, {json("window"), "window"}, {json("anything"), "anything"},
        {json(nullptr), "region"},          {json(3), "region"},        {json{{"mode", "window"}}, "region"},
    };
    for (const auto& [payload, mode] : payloads) {
        // Emptied for each payload so that the comparison also catches a second capture from one
        // event. The fake refuses each capture, and the listener has to cope with that.
        recorder.captures.clear();
        pictorn::on_trigger_capture(app, config, payload, recorder.services());
        EXPECT_EQ(recorder.captures, std::vector<std::string>{mode}) << payload;
    }
}

TEST(TrayListeners, OpenScreenshotFolderCreatesAndOpens) {
    ScratchFolder home;
    auto config = config_in(home.path());
    // Neither x nor y exists yet, so the listener has to create the parent folder as well.
    const std::string folder = platform::join_path(home.join("x"), "y", platform::native_path_rules());
    ASSERT_TRUE(config->update(json{{"save", {{"desktopFolder", folder}, {"saveMode", "ask"}}}}));
    Recorder recorder;
    // The payload plays no part: the folder comes from the settings, and it is used even though
    // the save mode is "ask".
    pictorn::on_open_screenshot_folder(config, json("ignored"), recorder.services());
    EXPECT_TRUE(platform::is_directory(folder));
    EXPECT_EQ(recorder.opened, std::vector<std::string>{folder});

    // A folder text with a NUL names nothing: nothing is made, nothing opened.
    const std::string cut = home.join("cut");
    // Cut at the NUL, this text would name the folder "cut", so the check below looks for exactly
    // that one.
    ASSERT_TRUE(config->update(json{{"save", {{"desktopFolder", cut + std::string(1, '\0') + "x"}}}}));
    recorder.opened.clear();
    pictorn::on_open_screenshot_folder(config, json("ignored"), recorder.services());
    EXPECT_FALSE(platform::path_exists(cut));
    EXPECT_TRUE(recorder.opened.empty());
}

}  // namespace
