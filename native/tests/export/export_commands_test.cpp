// The save, share and general commands through the program's dispatcher table:
// argument reading, replies and rejections as the pages see them.
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include "config/config_manager.h"
#include "export_test_support.h"
#include "fakes/export_fake_host.h"
#include "lib/commands.h"
#include "support/read_file.h"
#include "support/spare_user.h"

namespace {

using nlohmann::json;
using pictorn::fakes::RecordedCall;
using pictorn::testing::ScratchFolder;

struct Dispatch {
    ScratchFolder home;
    pictorn::fakes::DialogFakeApp app;
    std::shared_ptr<pictorn::ConfigManager> config;

    Dispatch() {
        std::string folder = home.path();
        pictorn::ConfigEnvironment env;
        env.read_env = [folder](const char*) -> std::optional<std::string> { return folder; };
        env.rules = pictorn::platform::native_path_rules();
        config = pictorn::ConfigManager::create(env, [](const std::string&) {});
    }
    struct Answer {
        int resolves = 0;
        std::string value;
    };
    Answer call(const std::string& name, json args) {
        RecordedCall recorded(name, std::move(args));
        pictorn::CommandContext context{app, config, nullptr};
        EXPECT_TRUE(pictorn::dispatch_command(context, recorded.invocation)) << name;
        EXPECT_EQ(recorded.resolves + recorded.rejects, 1) << name;
        return {recorded.resolves, recorded.value};
    }
};

TEST(ExportCommands, RepliesAndRejections) {
    Dispatch d;
    const std::string relative = "shot.png";
    struct Case {
        const char* command;
        json args;
        bool resolves;
        std::string value;
    };
    const std::vector<Case> cases = {
        {"get_system_info", json::object(), true, R"({"version":"1.0.0","platform":"win32","arch":"x86_64"})"},
        {"open_url", json::object(), false,
         R"("invalid args `url` for command `open_url`: command open_url missing required key url")"},
        {"open_url", json{{"url", "ftp://x"}}, false, R"("Only http and https URLs are allowed")"},
        {"open_folder", json{{"folderPath", " "}}, false, R"("Folder path cannot be empty")"},
        {"write_file", json::object(), false,
         R"("invalid args `targetPath` for command `write_file`: command write_file missing required key targetPath")"},
        {"write_file", json{{"targetPath", relative}, {"dataUrl", "x"}, {"options", nullptr}}, true, ""},
        {"get_save_path", json{{"options", 3}}, false,
         R"("invalid args `options` for command `get_save_path`: invalid type: integer `3`, expected struct SavePathOptions")"},
        {"save_screenshot", json{{"dataUrl", "x"}, {"options", json::array()}}, false,
         R"("invalid args `options` for command `save_screenshot`: invalid length 0, expected struct WriteOptions with 1 element")"},
        {"copy_file_path", json{{"dataUrl", 1}}, false,
         R"("invalid args `dataUrl` for command `copy_file_path`: invalid type: integer `1`, expected a string")"},
    };
    for (const auto& c : cases) {
        auto recorded = d.call(c.command, c.args);
        EXPECT_EQ(recorded.resolves == 1, c.resolves) << c.command << " " << recorded.value;
        if (!c.value.empty()) {
            EXPECT_EQ(recorded.value, c.value) << c.command;
        }
    }
    auto written = json::parse(d.call("write_file", {{"targetPath", relative}, {"dataUrl", "x"}}).value);
    EXPECT_EQ(written["error"], "Target save path must be an absolute path");
    EXPECT_EQ(written["success"], false);
}

TEST(ExportCommands, SavePathAndFolderSelection) {
    Dispatch d;
    // The defaults ask: a cancelled dialog is a reply, not a rejection.
    auto canceled = d.call("get_save_path", {{"options", nullptr}});
    EXPECT_EQ(canceled.value, R"({"canceled":true,"targetPath":null,"fileName":null,"format":null,"error":null})");
    auto save = d.call("save_screenshot", {{"dataUrl", "x"}});
    EXPECT_EQ(json::parse(save.value)["error"], "Save canceled by user");

    auto automatic = d.call("get_save_path", {{"options", {{"modeOverride", "desktop"}, {"formatOverride", "WEBP"}}}});
    auto target = json::parse(automatic.value);
    EXPECT_EQ(target["canceled"], false);
    EXPECT_EQ(target["format"], "webp");
    EXPECT_EQ(target["targetPath"].get<std::string>().rfind(d.config->get().save.desktopFolder, 0), 0u);

    EXPECT_EQ(d.call("select_save_folder", json::object()).value, "null");
    const std::string chosen = d.home.join("picked");
    d.app.answer_folder_dialog(chosen);
    EXPECT_EQ(d.call("select_save_folder", json::object()).value, json(chosen).dump());
    EXPECT_EQ(d.config->get().save.desktopFolder, chosen);
}

// Every command that takes a path or a folder refuses text with a NUL, which the
// system would cut short ("evil.sh\0.png" is "evil.sh" to it), before any file
// is touched: write_file as a failed write, open_desktop_folder without an error.
TEST(ExportCommands, PathsWithNulAreRefused) {
    Dispatch d;
    const std::string nul(1, '\0');
    const std::string evil = d.home.join("evil.sh");
    const std::string png = "data:image/png;base64,iVBORw0KGgoAAAANSUhEUgAAAAEAAAABCAYAAAAfFcSJAAAADUlEQVR42mP8z8BQDwAEhQGAhKmMIQAAAABJRU5ErkJggg==";

    auto written = json::parse(d.call("write_file", {{"targetPath", evil + nul + ".png"}, {"dataUrl", png}}).value);
    written.erase("timestamp");
    EXPECT_EQ(written, (json{{"success", false},
                             {"filePath", evil + nul + ".png"},
                             {"fileName", nullptr},
                             {"fileSize", nullptr},
                             {"format", "png"},
                             {"error", "File write error: Invalid argument (os error 22)"}}));

    auto opened = d.call("open_folder", {{"folderPath", d.home.join("cut") + nul + "x"}});
    EXPECT_EQ(opened.resolves, 0);
    EXPECT_EQ(opened.value, R"("Folder path cannot contain a NUL character")");

    auto target = d.call("get_save_path", {{"options", {{"modeOverride", "desktop"}, {"folderOverride", d.home.join("cut") + nul}}}});
    EXPECT_EQ(json::parse(target.value)["error"], "Folder path cannot contain a NUL character");

    ASSERT_TRUE(d.config->update({{"save", {{"desktopFolder", d.home.join("cut") + nul + "x"}, {"saveMode", "desktop"}}}}));
    auto saved = json::parse(d.call("save_screenshot", {{"dataUrl", png}}).value);
    EXPECT_EQ(saved["error"], "Folder path cannot contain a NUL character");
    auto desktop = d.call("open_desktop_folder", json::object());
    EXPECT_EQ(desktop.resolves, 1);
    EXPECT_EQ(desktop.value, "null");

    EXPECT_FALSE(pictorn::platform::path_exists(evil));
    EXPECT_FALSE(pictorn::platform::path_exists(d.home.join("cut")));
}

// In a folder that every user may write (sticky, like /tmp), another user plants
// a link to one of our files at the name the automatic mode just gave: the save
// is refused as a plain write would be, and our file keeps its text.
TEST(ExportCommands, AnotherUsersLinkAtTheSaveNameIsNotWrittenThrough) {
    if (!pictorn::testing::can_act_as_two_users()) GTEST_SKIP() << "needs two users, so root to drop to them";
    ScratchFolder scratch;
    ASSERT_EQ(chmod(scratch.path().c_str(), 0755), 0);
    const std::string shared = scratch.join("shared");
    ASSERT_EQ(mkdir(shared.c_str(), 01777), 0);
    ASSERT_EQ(chmod(shared.c_str(), 01777), 0);
    const std::string mine = scratch.join("mine");
    ASSERT_EQ(mkdir(mine.c_str(), 0755), 0);
    const std::string notes = mine + "/notes.txt";
    pictorn::testing::write_text_file(notes, "my notes");
    for (const std::string& path : {mine, notes})
        ASSERT_EQ(chown(path.c_str(), pictorn::testing::kSpareId, pictorn::testing::kSpareId), 0);
    const std::string png = "data:image/png;base64,iVBORw0KGgoAAAANSUhEUgAAAAEAAAABCAYAAAAfFcSJAAAADUlEQVR42mP8z8BQDwAEhQGAhKmMIQAAAABJRU5ErkJggg==";

    const std::string target = pictorn::testing::as_spare_user([&] {
        Dispatch d;
        auto answer = d.call("get_save_path", {{"options", {{"modeOverride", "desktop"}, {"folderOverride", shared}}}});
        return json::parse(answer.value)["targetPath"].get<std::string>();
    });
    ASSERT_EQ(target.rfind(shared + "/pictorn_", 0), 0u) << target;
    ASSERT_EQ(pictorn::testing::as_second_spare_user([&] {
                  return std::string(symlink(notes.c_str(), target.c_str()) == 0 ? "planted" : "not planted");
              }),
              "planted");

    const std::string reply = pictorn::testing::as_spare_user([&] {
        Dispatch d;
        json written = json::parse(d.call("write_file", {{"targetPath", target}, {"dataUrl", png}}).value);
        written.erase("timestamp");
        return written.dump();
    });
    EXPECT_EQ(reply, json({{"success", false}, {"filePath", target}, {"fileName", nullptr}, {"fileSize", nullptr},
                           {"format", "png"}, {"error", "File write error: Permission denied (os error 13)"}})
                         .dump());
    EXPECT_EQ(pictorn::testing::read_file(notes), "my notes");
    EXPECT_TRUE(std::filesystem::is_symlink(target));
}

}  // namespace
