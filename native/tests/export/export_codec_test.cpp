// The save and share flows with the real encoder: the file's format follows the
// target's extension, fileSize is the file's size, staged copies are PNG, and the
// clipboard gets the decoded picture.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <cstdlib>
#include <fstream>
#include <iterator>

#include "encode/base64.h"
#include "encode/encoder.h"
#include "encode/jpeg.h"
#include "encode/png.h"
#include "export_test_support.h"
#include "lib/share_flow.h"

namespace {

using pictorn::testing::ScratchFolder;
namespace platform = pictorn::platform;

// An unopened file yields an empty vector, not an exception, so a missing output shows up as a
// failed signature or size check.
std::vector<uint8_t> read_bytes(const std::string& path) {
    std::ifstream in(pictorn::testing::fs_path(path), std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

std::string data_url(const char* type, const std::vector<uint8_t>& bytes) {
    return std::string("data:") + type + ";base64," + pictorn::base64_encode(bytes);
}

// 4 x 2 opaque colours.
std::vector<uint8_t> sample_rgb() {
    // Runs from (0, 200, 90) at i = 0 to (210, 60, 90) at i = 7, so each value fits a byte and no
    // two pixels are alike.
    std::vector<uint8_t> rgb;
    for (int i = 0; i < 8; ++i) rgb.insert(rgb.end(), {uint8_t(i * 30), uint8_t(200 - i * 20), 90});
    return rgb;
}

// The temporary vector from sample_rgb() lives until the full expression ends, so the pointer from
// data() stays valid while the encoder reads it.
std::string jpeg_url() { return data_url("image/jpeg", *pictorn::encode_jpeg_rgb(sample_rgb().data(), 4, 2, 95)); }
std::string png_url() {
    std::vector<uint8_t> rgba;
    auto rgb = sample_rgb();
    // Each RGB triple gains an alpha of 255: 24 bytes become the 32 that a 4 x 2 RGBA picture
    // needs.
    for (size_t i = 0; i < rgb.size(); i += 3) rgba.insert(rgba.end(), {rgb[i], rgb[i + 1], rgb[i + 2], 255});
    return data_url("image/png", *pictorn::encode_png_rgba(rgba.data(), 4, 2, 16));
}

// The size test must come first: std::equal takes no end for the second range and would read past
// a file shorter than the signature.
bool starts_with(const std::vector<uint8_t>& bytes, std::initializer_list<uint8_t> signature) {
    return bytes.size() >= signature.size() && std::equal(signature.begin(), signature.end(), bytes.begin());
}

TEST(ExportWithEncoder, TargetExtensionDecidesTheFileFormat) {
    ScratchFolder folder;
    auto config = pictorn::default_app_config(folder.path());
    auto services = pictorn::system_save_services();
    struct Case {
        const char* name;
        std::string data;
        // The list only refers to its bytes; they live as long as the cases array because its
        // elements are initialized in place. A Case copied out of the array must not outlive it.
        std::initializer_list<uint8_t> signature;
    };
    // The first three sources differ in format from what the name asks for, so copying the input
    // bytes through would fail. The upper-case JPG shows that case does not matter, and a name
    // without an extension gives PNG even from JPEG data. For WebP only the leading RIFF tag is
    // compared.
    const Case cases[] = {
        {"jpeg-into.png", jpeg_url(), {0x89, 'P', 'N', 'G'}},
        {"png-into.JPG", png_url(), {0xFF, 0xD8, 0xFF}},
        {"png-into.webp", png_url(), {'R', 'I', 'F', 'F'}},
        {"no-extension", jpeg_url(), {0x89, 'P', 'N', 'G'}},
    };
    for (const auto& c : cases) {
        auto result = pictorn::write_to_target(config, folder.join(c.name), c.data, std::nullopt, services);
        ASSERT_TRUE(result.success) << c.name << ": " << result.error.value_or("");
        auto bytes = read_bytes(folder.join(c.name));
        EXPECT_TRUE(starts_with(bytes, c.signature)) << c.name;
        // The reported size is held against the bytes read back from disk, not against another
        // value from the encoder.
        EXPECT_EQ(result.fileSize, bytes.size());
        EXPECT_GT(result.timestamp, 0u);
    }
    // Three base64 characters without padding do not fill a group of four, so decoding fails and
    // the cause must reach the result's error text.
    auto broken = pictorn::write_to_target(config, folder.join("x.png"), "data:image/png;base64,AAA", std::nullopt,
                                           services);
    EXPECT_FALSE(broken.success);
    EXPECT_TRUE(broken.error && broken.error->starts_with("Base64 decode error: ")) << broken.error.value_or("");
}

TEST(ExportWithEncoder, SharesStagePngAndCopyTheDecodedPicture) {
    ScratchFolder temp;
    auto services = pictorn::system_share_services();
    std::vector<std::vector<uint8_t>> rgba_copies, png_copies;
    // Keeps copies of both forms of the picture, so they can be compared with each other after the
    // share call has returned.
    services.write_clipboard_image = [&](const platform::ClipboardImage& image) -> pictorn::Result<void> {
        rgba_copies.emplace_back(image.rgba.begin(), image.rgba.end());
        png_copies.emplace_back(image.png.begin(), image.png.end());
        return {};
    };
    services.open_path = [](const std::string&) { return true; };
    services.write_clipboard_text = [](const std::string&) -> pictorn::Result<void> { return {}; };
    // The system's own staging, in a runtime folder of the test's.
    const char* runtime_before = std::getenv("XDG_RUNTIME_DIR");
    // The text is copied before setenv, which may invalidate the pointer from getenv; later the
    // pointer serves only to tell whether the variable was set.
    const std::string saved_runtime = runtime_before ? runtime_before : "";
    // The services already exist here, so the paths expected below also require staging to look up
    // the variable when it runs, not when the services are made.
    setenv("XDG_RUNTIME_DIR", temp.path().c_str(), 1);

    auto shared = pictorn::share_whatsapp(jpeg_url(), services);
    ASSERT_TRUE(shared.success) << shared.error.value_or("");
    EXPECT_TRUE(shared.clipboardCopied);
    EXPECT_EQ(shared.tempPath, temp.join("pictorn/share.png"));
    EXPECT_TRUE(starts_with(read_bytes(*shared.tempPath), {0x89, 'P', 'N', 'G'}));
    // Private to the user whatever the umask: the folder 0700, the file 0600.
    struct stat folder_info {}, file_info {};
    ASSERT_EQ(stat(temp.join("pictorn").c_str(), &folder_info), 0);
    ASSERT_EQ(stat(shared.tempPath->c_str(), &file_info), 0);
    // The mask 07777 keeps the setuid, setgid and sticky bits too, so an extra special bit fails
    // the check as well as a wrong permission.
    EXPECT_EQ(folder_info.st_mode & 07777, 0700u);
    EXPECT_EQ(file_info.st_mode & 07777, 0600u);
    auto copied = pictorn::copy_file_path(png_url(), services);
    ASSERT_TRUE(copied) << copied.error();
    // rfind with position 0 can match only at the start, which makes this a prefix test; the rest
    // of the name is left open.
    EXPECT_EQ(copied->rfind(temp.join("pictorn/shares/pictorn_copy_"), 0), 0u) << *copied;
    ASSERT_EQ(stat(copied->c_str(), &file_info), 0);
    EXPECT_EQ(file_info.st_mode & 07777, 0600u);
    if (runtime_before) setenv("XDG_RUNTIME_DIR", saved_runtime.c_str(), 1);
    else unsetenv("XDG_RUNTIME_DIR");

    // The clipboard's PNG holds the same opaque pixels as its RGBA picture.
    ASSERT_EQ(rgba_copies.size(), 1u);
    // One picture after two calls: copy_file_path staged its file without touching the image
    // clipboard. Its size is 4 x 2 pixels of 4 bytes, 32 in all.
    ASSERT_EQ(rgba_copies[0].size(), 4u * 2 * 4);
    for (size_t i = 3; i < rgba_copies[0].size(); i += 4) EXPECT_EQ(rgba_copies[0][i], 255);
    auto decoded = pictorn::decode_image(png_copies[0]);
    ASSERT_TRUE(decoded);
    // Exact equality holds although the source is a lossy JPEG, because both sides come from the
    // same decoded pixels and PNG loses nothing.
    EXPECT_EQ(pictorn::to_rgba8(*decoded), rgba_copies[0]);

    auto undecodable = pictorn::share_whatsapp("data:image/png;base64,!!!!", services);
    EXPECT_FALSE(undecodable.success);
    EXPECT_FALSE(undecodable.clipboardCopied);
    EXPECT_TRUE(undecodable.error && undecodable.error->starts_with("Base64 decode error: "));
    // The message stays general while the error carries the decoder's own reason.
    EXPECT_EQ(undecodable.message, "Failed to encode image for sharing");
}

}  // namespace
