// Clipboard copy, path copy and the WhatsApp share with a fake clipboard, shell
// and decoder: what reaches the clipboard, what is staged where, what is opened.
#include <gtest/gtest.h>

#include "export_test_support.h"
#include "lib/share_flow.h"

namespace {

using pictorn::DecodedImage;
using pictorn::PixelFormat;
using pictorn::Result;
using pictorn::testing::RecordingEncoder;
using pictorn::testing::ScratchFolder;
namespace platform = pictorn::platform;

struct FakeSystem {
    RecordingEncoder encoder;
    std::string temp;
    std::optional<std::string> staging_refusal;
    std::optional<std::string> clipboard_failure;
    std::vector<std::string> opened;
    std::vector<std::string> refused;  // targets the shell does not accept
    struct Image {
        uint32_t width, height;
        std::vector<uint8_t> rgba, png;
    };
    std::vector<Image> images;
    std::vector<std::string> texts;
    std::vector<std::string> warnings;

    pictorn::ShareServices services() {
        pictorn::ShareServices s;
        // "gray:<w>": a w x 1 grey image; anything else does not decode.
        s.decode_data_url_image = [](std::string_view url) -> Result<DecodedImage> {
            if (!url.starts_with("gray:")) return pictorn::fail("Base64 decode error: Invalid padding");
            uint32_t width = static_cast<uint32_t>(std::stoul(std::string(url.substr(5))));
            return DecodedImage{width, 1, PixelFormat::gray8, std::vector<uint8_t>(width, 0x40)};
        };
        s.encode_png_rgba = [](const std::vector<uint8_t>& rgba, uint32_t, uint32_t) -> Result<std::vector<uint8_t>> {
            std::vector<uint8_t> png{0x89, 'P', 'N', 'G'};
            png.insert(png.end(), rgba.begin(), rgba.end());
            return png;
        };
        s.write_clipboard_image = [this](const platform::ClipboardImage& image) -> Result<void> {
            if (clipboard_failure) return pictorn::fail(*clipboard_failure);
            images.push_back({image.width, image.height, {image.rgba.begin(), image.rgba.end()},
                              {image.png.begin(), image.png.end()}});
            return {};
        };
        s.write_clipboard_text = [this](const std::string& text) -> Result<void> {
            if (clipboard_failure) return pictorn::fail(*clipboard_failure);
            texts.push_back(text);
            return {};
        };
        s.open_path = [this](const std::string& target) {
            opened.push_back(target);
            return std::find(refused.begin(), refused.end(), target) == refused.end();
        };
        s.encode_and_write = encoder.function();
        s.local_time = pictorn::testing::sample_time;
        s.staging_folder = [this](std::string_view sub) -> Result<std::string> {
            if (staging_refusal) return pictorn::fail(*staging_refusal);
            std::string folder = platform::join_path(temp, "pictorn", platform::native_path_rules());
            if (!sub.empty()) folder = platform::join_path(folder, sub, platform::native_path_rules());
            (void)platform::create_folders(folder);
            return folder;
        };
        s.warn = [this](const std::string& line) { warnings.push_back(line); };
        s.rules = platform::native_path_rules();
        return s;
    }
};

std::string join(const std::string& a, const std::string& b) {
    return platform::join_path(a, b, platform::native_path_rules());
}

TEST(CopyToClipboard, PutsRgbaAndPngOfTheDecodedImage) {
    FakeSystem system;
    ASSERT_TRUE(pictorn::copy_to_clipboard("gray:2", system.services()));
    ASSERT_EQ(system.images.size(), 1u);
    const auto& image = system.images[0];
    EXPECT_EQ(image.width, 2u);
    EXPECT_EQ(image.height, 1u);
    EXPECT_EQ(image.rgba, (std::vector<uint8_t>{0x40, 0x40, 0x40, 0xFF, 0x40, 0x40, 0x40, 0xFF}));
    EXPECT_EQ(std::vector<uint8_t>(image.png.begin(), image.png.begin() + 4), (std::vector<uint8_t>{0x89, 'P', 'N', 'G'}));

    auto undecodable = pictorn::copy_to_clipboard("nonsense", system.services());
    ASSERT_FALSE(undecodable);
    EXPECT_EQ(undecodable.error(), "Base64 decode error: Invalid padding");

    system.clipboard_failure = "Failed to open clipboard: Access is denied. (os error 5)";
    auto locked = pictorn::copy_to_clipboard("gray:1", system.services());
    ASSERT_FALSE(locked);
    EXPECT_EQ(locked.error(), *system.clipboard_failure);
}

TEST(CopyFilePath, StagesAPngAndCopiesItsPath) {
    ScratchFolder temp;
    FakeSystem system;
    system.temp = temp.path();
    auto staged = pictorn::copy_file_path("gray:3", system.services());
    const std::string expected = join(join(join(temp.path(), "pictorn"), "shares"), "pictorn_copy_2026-03-07_090503.png");
    ASSERT_TRUE(staged);
    EXPECT_EQ(*staged, expected);
    ASSERT_EQ(system.encoder.calls.size(), 1u);
    EXPECT_EQ(system.encoder.calls[0].path, expected);
    EXPECT_EQ(system.encoder.calls[0].format, "png");
    EXPECT_EQ(system.encoder.calls[0].quality, 100);
    EXPECT_EQ(system.texts, std::vector<std::string>{expected});

    // A clipboard failure after staging is not the command's failure.
    system.clipboard_failure = "locked";
    EXPECT_TRUE(pictorn::copy_file_path("gray:3", system.services()));

    EXPECT_TRUE(system.warnings.empty());
}

// The path copy fails with one text whatever stopped it; the reason goes to the
// diagnostic line, and nothing reaches the clipboard.
TEST(CopyFilePath, EveryFailureRepliesTheSameText) {
    const std::string refusal = "Refusing the staging folder \"/run/user/1000/pictorn\": it is a symbolic link";
    struct Case {
        const char* data_url;
        std::optional<std::string> staging_refusal;
        std::string warning;
        size_t encoded;
    } cases[] = {
        {"broken", std::nullopt,
         "[Share] Warning: Failed to stage image for path copy: Image decode error: unknown image format", 1},
        {"gray:3", refusal, "[Share] Warning: Failed to stage image for path copy: " + refusal, 0},
    };
    for (const auto& c : cases) {
        ScratchFolder temp;
        FakeSystem system;
        system.temp = temp.path();
        system.staging_refusal = c.staging_refusal;
        auto failed = pictorn::copy_file_path(c.data_url, system.services());
        ASSERT_FALSE(failed) << c.warning;
        EXPECT_EQ(failed.error(), "Failed to stage image for path copy");
        EXPECT_EQ(system.warnings, std::vector<std::string>{c.warning});
        EXPECT_EQ(system.encoder.calls.size(), c.encoded);
        EXPECT_TRUE(system.texts.empty());
    }
}

TEST(ShareWhatsApp, Outcomes) {
    struct Case {
        const char* name;
        std::string data_url;
        std::optional<std::string> clipboard_failure;
        std::vector<std::string> refused;
        // expected
        std::string reply;  // with TEMP standing for the staged path
        std::vector<std::string> opened;
    };
    const std::vector<Case> cases = {
        {"shared", "gray:1", std::nullopt, {},
         R"({"success":true,"tempPath":TEMP,"clipboardCopied":true,"error":null,"message":"Image copied to clipboard! Paste (Ctrl+V) in WhatsApp"})",
         {"whatsapp://send"}},
        {"no app: web client", "gray:1", std::nullopt, {"whatsapp://send"},
         R"({"success":true,"tempPath":TEMP,"clipboardCopied":true,"error":null,"message":"Image copied to clipboard! Paste (Ctrl+V) in WhatsApp"})",
         {"whatsapp://send", "https://web.whatsapp.com/"}},
        {"nothing opens", "gray:1", std::nullopt, {"whatsapp://send", "https://web.whatsapp.com/"},
         R"({"success":true,"tempPath":TEMP,"clipboardCopied":true,"error":null,"message":"Image copied to clipboard! Paste (Ctrl+V) in WhatsApp"})",
         {"whatsapp://send", "https://web.whatsapp.com/"}},
        {"clipboard locked", "gray:1", "locked", {},
         R"({"success":true,"tempPath":TEMP,"clipboardCopied":false,"error":null,"message":null})",
         {"whatsapp://send"}},
        {"staging fails", "broken", std::nullopt, {},
         R"({"success":false,"tempPath":null,"clipboardCopied":false,"error":"Image decode error: unknown image format","message":"Failed to encode image for sharing"})",
         {}},
    };
    for (const auto& c : cases) {
        ScratchFolder temp;
        FakeSystem system;
        system.temp = temp.path();
        system.clipboard_failure = c.clipboard_failure;
        system.refused = c.refused;
        auto result = pictorn::share_whatsapp(c.data_url, system.services());
        const std::string staged = join(join(temp.path(), "pictorn"), "share.png");
        std::string reply = c.reply;
        if (auto at = reply.find("TEMP"); at != std::string::npos)
            reply.replace(at, 4, nlohmann::json(staged).dump());
        EXPECT_EQ(pictorn::share_result_json(result), reply) << c.name;
        EXPECT_EQ(system.opened, c.opened) << c.name;
        ASSERT_EQ(system.encoder.calls.size(), 1u) << c.name;
        EXPECT_EQ(system.encoder.calls[0].path, staged);
        EXPECT_EQ(system.encoder.calls[0].format, "png");
        EXPECT_EQ(system.encoder.calls[0].quality, 100);
    }
}

// A staging folder that may not be used stops both commands before anything is
// encoded; its reason is told (for the path copy on the diagnostic line).
TEST(StagingFolderRefused, NothingIsStagedOrOpened) {
    ScratchFolder temp;
    FakeSystem system;
    system.temp = temp.path();
    system.staging_refusal = "Refusing the staging folder \"/run/user/1000/pictorn\": it is a symbolic link";

    auto copied = pictorn::copy_file_path("gray:3", system.services());
    ASSERT_FALSE(copied);
    EXPECT_EQ(copied.error(), "Failed to stage image for path copy");
    EXPECT_TRUE(system.texts.empty());

    auto shared = pictorn::share_whatsapp("gray:1", system.services());
    EXPECT_EQ(pictorn::share_result_json(shared),
              R"({"success":false,"tempPath":null,"clipboardCopied":true,"error":)" +
                  nlohmann::json(*system.staging_refusal).dump() +
                  R"(,"message":"Failed to encode image for sharing"})");
    EXPECT_TRUE(system.encoder.calls.empty());
    EXPECT_TRUE(system.opened.empty());
}

}  // namespace
