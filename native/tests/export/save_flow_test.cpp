// The save flow: format names, generated names and their collisions, the Save As
// dialog's options and memory, the target checks of the write and the replies.
#include <gtest/gtest.h>

#include "config/app_config.h"
#include "export_test_support.h"
#include "fakes/export_fake_host.h"
#include "lib/save_flow.h"
#include "lib/save_names.h"
#include "shortcuts/unicode_text.h"

namespace {

using nlohmann::json;
using pictorn::AppConfig;
using pictorn::SavePathOptions;
using pictorn::SaveTarget;
using pictorn::WriteOptions;
using pictorn::fakes::DialogFakeApp;
using pictorn::testing::RecordingEncoder;
using pictorn::testing::ScratchFolder;
namespace platform = pictorn::platform;

AppConfig config_for(const std::string& mode, const std::string& folder, const std::string& format = "png",
                     const std::string& quality = "medium") {
    AppConfig config = pictorn::default_app_config(folder);
    config.save.saveMode = mode;
    config.save.format = format;
    config.save.qualityLevel = quality;
    return config;
}

TEST(SaveNames, FormatRuleAndDefaultName) {
    const std::pair<const char*, const char*> formats[] = {
        {"png", "png"}, {"JPEG", "jpg"}, {"jpg", "jpg"}, {"Jpeg", "jpg"}, {"WEBP", "webp"},
        {"gif", "png"}, {"", "png"},     {" jpg", "png"}, {"bmp", "png"},
    };
    for (auto [text, name] : formats) EXPECT_EQ(pictorn::save_format_name(text), name) << text;

    EXPECT_EQ(pictorn::local_time_stamp({2026, 3, 7, 9, 5, 3}), "2026-03-07_090503");
    EXPECT_EQ(pictorn::local_time_stamp({987, 12, 31, 23, 59, 58}), "0987-12-31_235958");
    EXPECT_EQ(pictorn::default_file_name("JPEG", {2026, 3, 7, 9, 5, 3}), "pictorn_2026-03-07_090503.jpg");
    EXPECT_EQ(pictorn::numbered_file_name("pictorn_2026-03-07_090503.png", 12),
              "pictorn_2026-03-07_090503 (12).png");
}

TEST(SaveTarget, AutomaticModeForEveryTextButExactlyAsk) {
    ScratchFolder folder;
    RecordingEncoder encoder;
    for (const char* mode : {"desktop", "Ask", " ask", "", "anything"}) {
        DialogFakeApp app;
        SaveTarget target =
            pictorn::resolve_save_target(app, config_for(mode, folder.path()), std::nullopt,
                                         pictorn::testing::fake_save_services(encoder));
        EXPECT_TRUE(app.save_dialogs().empty()) << mode;
        EXPECT_FALSE(target.canceled);
        EXPECT_EQ(target.targetPath, folder.join("pictorn_2026-03-07_090503.png")) << mode;
        EXPECT_EQ(target.fileName, "pictorn_2026-03-07_090503.png");
        EXPECT_EQ(target.format, "png");
        EXPECT_EQ(target.error, std::nullopt);
    }
}

TEST(SaveTarget, AutomaticNamesCountPastTakenNames) {
    ScratchFolder folder;
    RecordingEncoder encoder;
    auto services = pictorn::testing::fake_save_services(encoder);
    DialogFakeApp app;
    auto config = config_for("desktop", folder.path(), "webp");
    auto resolve = [&] { return *pictorn::resolve_save_target(app, config, std::nullopt, services).targetPath; };

    pictorn::testing::write_text_file(folder.join("pictorn_2026-03-07_090503.webp"), "x");
    EXPECT_EQ(resolve(), folder.join("pictorn_2026-03-07_090503 (1).webp"));
    // A folder of that name counts as taken too.
    std::filesystem::create_directory(pictorn::testing::fs_path(folder.join("pictorn_2026-03-07_090503 (1).webp")));
    EXPECT_EQ(resolve(), folder.join("pictorn_2026-03-07_090503 (2).webp"));
}

TEST(SaveTarget, AutomaticModeOverridesAndFolderCreation) {
    ScratchFolder folder;
    RecordingEncoder encoder;
    auto services = pictorn::testing::fake_save_services(encoder);
    DialogFakeApp app;
    const std::string nested = platform::join_path(folder.join("a"), "b", platform::native_path_rules());
    SavePathOptions options{"JPEG", "desktop", nested};
    SaveTarget target = pictorn::resolve_save_target(app, config_for("ask", folder.path(), "png"), options, services);
    EXPECT_TRUE(app.save_dialogs().empty());
    EXPECT_TRUE(platform::is_directory(nested));
    EXPECT_EQ(target.targetPath, platform::join_path(nested, "pictorn_2026-03-07_090503.jpg",
                                                     platform::native_path_rules()));
    EXPECT_EQ(target.format, "jpg");

    // An empty folder leaves the bare name, which the write then refuses.
    target = pictorn::resolve_save_target(app, config_for("desktop", ""), std::nullopt, services);
    EXPECT_EQ(target.targetPath, "pictorn_2026-03-07_090503.png");
    auto written = pictorn::write_to_target(config_for("desktop", ""), *target.targetPath, "data", std::nullopt, services);
    EXPECT_EQ(written.error, "Target save path must be an absolute path");
    EXPECT_TRUE(encoder.calls.empty());
}

TEST(SaveTarget, DialogOptionsFiltersAndOverlayState) {
    ScratchFolder folder;
    RecordingEncoder encoder;
    auto services = pictorn::testing::fake_save_services(encoder);
    pictorn::forget_last_dialog_folder();

    const std::vector<std::pair<const char*, std::vector<std::string>>> orders = {
        {"png", {"PNG Image (*.png)", "JPEG Image (*.jpg, *.jpeg)", "WebP Image (*.webp)", "All Files (*.*)"}},
        {"jpeg", {"JPEG Image (*.jpg, *.jpeg)", "PNG Image (*.png)", "WebP Image (*.webp)", "All Files (*.*)"}},
        {"webp", {"WebP Image (*.webp)", "PNG Image (*.png)", "JPEG Image (*.jpg, *.jpeg)", "All Files (*.*)"}},
    };
    for (const auto& [format, names] : orders) {
        DialogFakeApp app;
        auto overlay = app.add_window("overlay");
        (void)overlay->set_always_on_top(true);
        const std::string start = folder.join(std::string("start-") + format);
        SaveTarget target = pictorn::resolve_save_target(app, config_for("ask", start, format), std::nullopt, services);
        EXPECT_TRUE(target.canceled);
        EXPECT_EQ(save_target_json(target),
                  R"({"canceled":true,"targetPath":null,"fileName":null,"format":null,"error":null})");

        ASSERT_EQ(app.save_dialogs().size(), 1u);
        const auto dialog = app.save_dialogs()[0];
        EXPECT_EQ(dialog.title, "pictorn \u2014 Save Screenshot");
        EXPECT_EQ(dialog.start_folder, start);
        EXPECT_TRUE(platform::is_directory(start));
        EXPECT_EQ(dialog.file_name, pictorn::default_file_name(format, pictorn::testing::sample_time()));
        std::vector<std::string> shown;
        for (const auto& filter : dialog.filters) shown.push_back(filter.name);
        EXPECT_EQ(shown, names);
        EXPECT_EQ(dialog.filters.back().extensions, std::vector<std::string>{"*"});

        // Off while the dialog is open, on again after it.
        EXPECT_EQ(app.overlay_on_top_during_dialogs(), std::vector<std::optional<bool>>{false});
        EXPECT_TRUE(overlay->always_on_top());
    }
    EXPECT_EQ(pictorn::last_dialog_folder(), std::nullopt);  // cancels remember nothing
}

TEST(SaveTarget, ChosenFileDecidesTheFormat) {
    ScratchFolder folder;
    RecordingEncoder encoder;
    auto services = pictorn::testing::fake_save_services(encoder);
    const std::pair<const char*, const char*> choices[] = {
        {"shot.jpeg", "jpg"}, {"shot.PNG", "png"}, {"shot.webp", "webp"}, {"shot.bmp", "png"}, {"shot", "webp"},
    };
    for (auto [name, format] : choices) {
        DialogFakeApp app;  // no overlay window: nothing to toggle, no failure
        app.answer_save_dialog(folder.join(name));
        SaveTarget target =
            pictorn::resolve_save_target(app, config_for("ask", folder.path(), "webp"), std::nullopt, services);
        EXPECT_FALSE(target.canceled);
        EXPECT_EQ(target.targetPath, folder.join(name));
        EXPECT_EQ(target.fileName, name);
        EXPECT_EQ(target.format, format) << name;
    }
}

TEST(SaveTarget, DialogRemembersTheChosenFolderWhileItExists) {
    ScratchFolder folder;
    RecordingEncoder encoder;
    auto services = pictorn::testing::fake_save_services(encoder);
    pictorn::forget_last_dialog_folder();
    const std::string configured = folder.join("configured");
    const std::string chosen = folder.join("chosen");
    std::filesystem::create_directory(pictorn::testing::fs_path(chosen));
    auto config = config_for("ask", configured);

    DialogFakeApp app;
    app.answer_save_dialog(platform::join_path(chosen, "one.png", platform::native_path_rules()));
    app.answer_save_dialog(std::nullopt);
    (void)pictorn::resolve_save_target(app, config, std::nullopt, services);
    EXPECT_EQ(pictorn::last_dialog_folder(), chosen);
    (void)pictorn::resolve_save_target(app, config, std::nullopt, services);  // a cancel keeps it
    EXPECT_EQ(pictorn::last_dialog_folder(), chosen);
    (void)pictorn::resolve_save_target(app, config, std::nullopt, services);
    std::filesystem::remove_all(pictorn::testing::fs_path(chosen));
    (void)pictorn::resolve_save_target(app, config, std::nullopt, services);
    // A folder override wins over the memory.
    (void)pictorn::resolve_save_target(app, config, SavePathOptions{std::nullopt, std::nullopt, folder.path()}, services);

    auto dialogs = app.save_dialogs();
    ASSERT_EQ(dialogs.size(), 5u);
    EXPECT_EQ(dialogs[0].start_folder, configured);
    EXPECT_EQ(dialogs[1].start_folder, chosen);
    EXPECT_EQ(dialogs[2].start_folder, chosen);
    EXPECT_EQ(dialogs[3].start_folder, configured);
    EXPECT_EQ(dialogs[4].start_folder, folder.path());
    pictorn::forget_last_dialog_folder();
}

struct WriteCase {
    std::string target;
    std::optional<std::string> quality_override;
    std::string configured_quality;
    // expected
    std::optional<std::string> error;
    std::string format;
    uint8_t quality;
};

TEST(WriteToTarget, ChecksTargetFormatAndQuality) {
    ScratchFolder folder;
    const std::string png = folder.join("a.png");
    const std::vector<WriteCase> cases = {
        {"  " + png + "\t\u3000", std::nullopt, "medium", std::nullopt, "png", 90},
        {folder.join("a.PNG"), std::nullopt, "high", std::nullopt, "png", 100},
        {folder.join("a"), std::nullopt, "low", std::nullopt, "png", 70},
        {folder.join("b.JPEG"), "HIGH", "low", std::nullopt, "jpg", 100},
        {folder.join("b.jpg"), "best", "high", std::nullopt, "jpg", 90},
        {folder.join("b.jpg"), "Low", "high", std::nullopt, "jpg", 70},
        {folder.join("c.webp"), std::nullopt, "", std::nullopt, "webp", 90},
        {"", std::nullopt, "medium", "Target save path cannot be empty", "", 0},
        {" \t\n", std::nullopt, "medium", "Target save path cannot be empty", "", 0},
        {"a.png", std::nullopt, "medium", "Target save path must be an absolute path", "", 0},
        {folder.join("a.BMP"), std::nullopt, "medium",
         "Unsupported file extension \".bmp\": only .png, .jpg, .jpeg, and .webp are allowed", "", 0},
    };
    for (const auto& c : cases) {
        RecordingEncoder encoder;
        auto services = pictorn::testing::fake_save_services(encoder);
        std::optional<WriteOptions> options;
        if (c.quality_override) options = WriteOptions{c.quality_override};
        auto result = pictorn::write_to_target(config_for("desktop", folder.path(), "png", c.configured_quality),
                                               c.target, "data:image/png;base64,AAAA", options, services);
        EXPECT_EQ(result.timestamp, 1772874303000u);
        if (c.error) {
            EXPECT_EQ(result.error, c.error) << c.target;
            EXPECT_FALSE(result.success);
            EXPECT_EQ(result.filePath, std::nullopt);
            EXPECT_EQ(result.format, std::nullopt);
            EXPECT_TRUE(encoder.calls.empty());
            continue;
        }
        const std::string trimmed(pictorn::unicode::trim_white_space(c.target));
        ASSERT_EQ(encoder.calls.size(), 1u) << c.target;
        EXPECT_EQ(encoder.calls[0].path, trimmed);
        EXPECT_EQ(encoder.calls[0].format, c.format) << c.target;
        EXPECT_EQ(encoder.calls[0].quality, c.quality) << c.target;
        EXPECT_TRUE(result.success);
        EXPECT_EQ(result.filePath, trimmed);
        EXPECT_EQ(result.fileName, platform::path_file_name(trimmed, platform::native_path_rules()));
        EXPECT_EQ(result.fileSize, std::filesystem::file_size(pictorn::testing::fs_path(trimmed)));
        EXPECT_EQ(result.format, c.format);
        EXPECT_EQ(result.error, std::nullopt);
    }
}

// A target with a NUL goes through the same checks as text, then fails as its write
// would: the system would see only the text before the NUL ("evil.sh"), so
// nothing is encoded or written.
TEST(WriteToTarget, NulInTheTargetFailsItsWrite) {
    ScratchFolder folder;
    const std::string nul(1, '\0');
    const std::string write_error = "File write error: " + platform::nul_path_write_error();
    if (platform::native_path_rules() == platform::PathRules::posix) {
        EXPECT_EQ(write_error, "File write error: Invalid argument (os error 22)");
    }
    struct Case {
        std::string target;
        std::optional<std::string> filePath;
        std::optional<std::string> format;
        std::string error;
    };
    const Case cases[] = {
        {folder.join("evil.sh") + nul + ".png", folder.join("evil.sh") + nul + ".png", "png", write_error},
        {" " + folder.join("b") + nul + "x.JPEG ", folder.join("b") + nul + "x.JPEG", "jpg", write_error},
        {folder.join("c") + nul, folder.join("c") + nul, "png", write_error},
        {nul + ".png", std::nullopt, std::nullopt, "Target save path must be an absolute path"},
        {folder.join("d.png") + nul + ".bmp", std::nullopt, std::nullopt,
         "Unsupported file extension \".bmp\": only .png, .jpg, .jpeg, and .webp are allowed"},
    };
    for (const auto& c : cases) {
        RecordingEncoder encoder;
        auto result = pictorn::write_to_target(config_for("desktop", folder.path()), c.target,
                                               "data:image/png;base64,AAAA", std::nullopt,
                                               pictorn::testing::fake_save_services(encoder));
        EXPECT_FALSE(result.success);
        EXPECT_EQ(result.filePath, c.filePath) << c.error;
        EXPECT_EQ(result.fileName, std::nullopt);
        EXPECT_EQ(result.fileSize, std::nullopt);
        EXPECT_EQ(result.format, c.format) << c.error;
        EXPECT_EQ(result.timestamp, 1772874303000u);
        EXPECT_EQ(result.error, c.error);
        EXPECT_TRUE(encoder.calls.empty());
    }
    EXPECT_FALSE(platform::path_exists(folder.join("evil.sh")));
    EXPECT_FALSE(platform::path_exists(folder.join("c")));
}

TEST(WriteToTarget, EncoderFailureKeepsPathAndFormat) {
    ScratchFolder folder;
    RecordingEncoder encoder;
    auto services = pictorn::testing::fake_save_services(encoder);
    services.now_ms = [] { return uint64_t{0}; };
    auto result = pictorn::write_to_target(config_for("desktop", folder.path()), folder.join("x.jpg"), "broken",
                                           std::nullopt, services);
    json reply = json::parse(pictorn::save_result_json(result));
    EXPECT_EQ(reply, (json{{"success", false},
                           {"filePath", folder.join("x.jpg")},
                           {"fileName", nullptr},
                           {"fileSize", nullptr},
                           {"format", "jpg"},
                           {"timestamp", 0},
                           {"error", "Image decode error: unknown image format"}}));
    // Keys in the record's order, nulls written out.
    EXPECT_EQ(pictorn::save_result_json(pictorn::SaveResult{true, "/a.png", "a.png", 7, "png", 5, std::nullopt}),
              R"({"success":true,"filePath":"/a.png","fileName":"a.png","fileSize":7,"format":"png","timestamp":5,"error":null})");
}

TEST(SaveScreenshot, CancelledDialogWritesNothing) {
    ScratchFolder folder;
    RecordingEncoder encoder;
    auto services = pictorn::testing::fake_save_services(encoder);
    DialogFakeApp app;
    auto result = pictorn::save_screenshot(app, config_for("ask", folder.path()), "data", std::nullopt, services);
    EXPECT_EQ(pictorn::save_result_json(result),
              R"({"success":false,"filePath":null,"fileName":null,"fileSize":null,"format":null,"timestamp":1772874303000,"error":"Save canceled by user"})");
    EXPECT_TRUE(encoder.calls.empty());

    // Automatic mode: the configured format, folder and quality.
    result = pictorn::save_screenshot(app, config_for("desktop", folder.path(), "jpeg", "high"), "data",
                                      std::nullopt, services);
    EXPECT_TRUE(result.success);
    EXPECT_EQ(result.filePath, folder.join("pictorn_2026-03-07_090503.jpg"));
    ASSERT_EQ(encoder.calls.size(), 1u);
    EXPECT_EQ(encoder.calls[0].quality, 100);
}

// A folder text with a NUL, given or configured, in either mode: no target, the
// reason in `error`, nothing created and no dialog shown.
TEST(SaveTarget, FolderWithNulIsRefused) {
    ScratchFolder folder;
    const std::string cut = folder.join("cut");
    const std::string with_nul = cut + std::string(1, '\0') + "x";
    struct Case {
        std::string mode, configured;
        std::optional<std::string> override_folder;
    };
    const Case cases[] = {
        {"desktop", folder.path(), with_nul},
        {"desktop", with_nul, std::nullopt},
        {"ask", folder.path(), with_nul},
        {"ask", with_nul, std::nullopt},
    };
    for (const Case& c : cases) {
        RecordingEncoder encoder;
        auto services = pictorn::testing::fake_save_services(encoder);
        DialogFakeApp app;
        std::optional<SavePathOptions> options;
        if (c.override_folder) options = SavePathOptions{std::nullopt, std::nullopt, c.override_folder};
        SaveTarget target = pictorn::resolve_save_target(app, config_for(c.mode, c.configured), options, services);
        EXPECT_EQ(pictorn::save_target_json(target),
                  R"({"canceled":false,"targetPath":null,"fileName":null,"format":null,"error":"Folder path cannot contain a NUL character"})")
            << c.mode;
        EXPECT_TRUE(app.save_dialogs().empty());
        EXPECT_FALSE(platform::path_exists(cut));
        if (c.override_folder) continue;
        auto saved = pictorn::save_screenshot(app, config_for(c.mode, c.configured), "data", std::nullopt, services);
        EXPECT_EQ(pictorn::save_result_json(saved),
                  R"({"success":false,"filePath":null,"fileName":null,"fileSize":null,"format":null,"timestamp":1772874303000,"error":"Folder path cannot contain a NUL character"})");
        EXPECT_TRUE(encoder.calls.empty());
        EXPECT_FALSE(platform::path_exists(cut));
    }
}

TEST(SaveOptions, ReadFromObjectsArraysAndNothingElse) {
    auto options = pictorn::read_save_path_options(json{{"formatOverride", "jpg"}, {"modeOverride", nullptr}, {"x", 1}});
    ASSERT_TRUE(options);
    EXPECT_EQ(options->formatOverride, "jpg");
    EXPECT_EQ(options->modeOverride, std::nullopt);
    EXPECT_EQ(options->folderOverride, std::nullopt);

    options = pictorn::read_save_path_options(json::parse(R"([null, "ask", "/tmp"])"));
    ASSERT_TRUE(options);
    EXPECT_EQ(options->modeOverride, "ask");
    EXPECT_EQ(options->folderOverride, "/tmp");

    auto write = pictorn::read_write_options(json::parse(R"(["high"])"));
    ASSERT_TRUE(write);
    EXPECT_EQ(write->qualityLevelOverride, "high");

    const std::pair<json, std::string> errors[] = {
        {json{{"formatOverride", 5}}, "invalid type: integer `5`, expected a string"},
        {json::parse("[1, 2]"), "invalid length 2, expected struct SavePathOptions with 3 elements"},
        {json("png"), "invalid type: string \"png\", expected struct SavePathOptions"},
        {json(true), "invalid type: boolean `true`, expected struct SavePathOptions"},
    };
    for (const auto& [value, text] : errors) {
        auto read = pictorn::read_save_path_options(value);
        ASSERT_FALSE(read) << value;
        EXPECT_EQ(read.error(), text);
    }
    auto wrong = pictorn::read_write_options(json::parse("[]"));
    ASSERT_FALSE(wrong);
    EXPECT_EQ(wrong.error(), "invalid length 0, expected struct WriteOptions with 1 element");
}

}  // namespace
