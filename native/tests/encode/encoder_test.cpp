/*
 * Drives encode_and_write from a data URL to a file on disk, then examines the file and the
 * returned EncodeOutcome. Inputs supplies one picture as PNG, lossy WebP and JPEG, and
 * ScratchFolder gives the tests a place to write. The data passes through Base64 decoding, image
 * decoding, encoding and writing, and the prefix of an error tells which step failed. A WebP
 * payload under a WebP media type that is wanted as WebP skips the re-encoding and has a write
 * error prefix of its own.
 */
#include <gtest/gtest.h>

#include <sys/resource.h>
#include <unistd.h>

#include <csignal>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include <webp/encode.h>

#include "encode/base64.h"
#include "encode/encoder.h"
#include "encode/jpeg.h"
#include "encode/png.h"
#include "encode/webp.h"
#include "support/spare_user.h"
#include "test_images.h"

namespace pictorn {
namespace {

using test::data_url;
using test::read_file;
using test::ScratchFolder;
using test::synthetic_image;

// The length is tested first, so that the indexing stays in range on short or empty files.
bool is_png(const std::vector<uint8_t>& b) { return b.size() > 8 && b[0] == 0x89 && b[1] == 'P'; }
bool is_jpeg(const std::vector<uint8_t>& b) { return b.size() > 3 && b[0] == 0xFF && b[1] == 0xD8; }
bool is_webp(const std::vector<uint8_t>& b) { return has_webp_signature(b); }

// Members are initialised in the order they are declared, and png, webp and jpeg all read image,
// so image has to stay first.
struct Inputs {
    DecodedImage image = synthetic_image(40, 30, PixelFormat::rgba8);
    std::vector<uint8_t> png = *encode_png(image);
    // Lossy, so that a re-encoded (lossless) file differs from it.
    std::vector<uint8_t> webp = [this] {
        uint8_t* out = nullptr;
        // libwebp allocates the output and hands over ownership, so the bytes are copied into the
        // vector before WebPFree releases them. The stride is 40 x 4 = 160 bytes.
        size_t size = WebPEncodeRGBA(image.pixels.data(), int(image.width), int(image.height),
                                     int(image.width * 4), 50, &out);
        std::vector<uint8_t> bytes(out, out + size);
        WebPFree(out);
        return bytes;
    }();
    std::vector<uint8_t> jpeg = [this] {
        const std::vector<uint8_t> rgb = flatten_over_white(image);
        return *encode_jpeg_rgb(rgb.data(), image.width, image.height, 90);
    }();
};

// The format argument is matched without regard to case or a leading dot, and an empty or unknown
// one falls back to PNG. The payload is kept byte for byte when media type, payload and wanted
// format are all WebP; if one of them differs, the picture is encoded again.
TEST(EncodeAndWrite, EncodesInTheFormatOfTheArgument) {
    const Inputs in;
    using Check = bool (*)(const std::vector<uint8_t>&);
    struct Case { std::string name, url, format; Check check; bool identical_to_payload; };
    const Case cases[] = {
        {"png as png", data_url("image/png", in.png), "png", is_png, false},
        {"png as JPEG", data_url("image/png", in.png), "JPEG", is_jpeg, false},
        {"png as .jpg", data_url("image/png", in.png), ".jpg", is_jpeg, false},
        {"png as .JPEG", data_url("image/png", in.png), ".JPEG", is_jpeg, false},
        {"png as empty format", data_url("image/png", in.png), "", is_png, false},
        {"png as bmp", data_url("image/png", in.png), "bmp", is_png, false},
        {"png as gif", data_url("image/png", in.png), "gif", is_png, false},
        {"png as WEBP", data_url("image/png", in.png), "WEBP", is_webp, false},
        {"png as .webp", data_url("image/png", in.png), ".webp", is_webp, false},
        {"jpeg as png", data_url("image/jpeg", in.jpeg), "png", is_png, false},
        {"bare base64 without comma", base64_encode(in.png), "png", is_png, false},
        {"webp passes through", data_url("image/webp", in.webp), "webp", is_webp, true},
        {"webp passes through for .WEBP", data_url("image/webp", in.webp), ".WEBP", is_webp, true},
        {"webp as png is re-encoded", data_url("image/webp", in.webp), "png", is_png, false},
        {"webp as jpg is re-encoded", data_url("image/webp", in.webp), "jpg", is_jpeg, false},
        {"webp payload, png media type", data_url("image/png", in.webp), "webp", is_webp, false},
        {"media type lies: webp says, png is", data_url("image/webp", in.png), "webp", is_webp, false},
    };
    for (const Case& c : cases) {
        ScratchFolder folder;
        // The extension names none of the formats, so the result has to come from the format
        // argument.
        const std::string target = folder / "out.img";
        const EncodeOutcome outcome = encode_and_write(target, c.url, c.format, std::nullopt);
        ASSERT_TRUE(outcome.success) << c.name << ": " << outcome.error.value_or("");
        EXPECT_FALSE(outcome.error) << c.name;
        const std::vector<uint8_t> written = read_file(target);
        EXPECT_EQ(outcome.bytes_written, written.size()) << c.name;
        EXPECT_TRUE(c.check(written)) << c.name;
        if (c.identical_to_payload) {
            EXPECT_EQ(written, in.webp) << c.name;
        } else if (c.check == is_webp) {
            // in.webp is lossy and the encoder writes lossless, so equal bytes would mean that the
            // payload was passed through.
            EXPECT_NE(written, in.webp) << c.name;
        }

        // Whatever the road, the pixels survive (JPEG only approximately).
        auto back = decode_image(written);
        ASSERT_TRUE(back.ok()) << c.name << ": " << back.error();
        EXPECT_EQ(back->width, in.image.width) << c.name;
        // Finding the PNG payload in the URL picks the cases that started from exact pixels. The
        // WebP and JPEG payloads had already lost detail before the call, and JPEG output loses it
        // afterwards.
        if (c.check != is_jpeg && c.url.find(base64_encode(in.png)) != std::string::npos) {
            EXPECT_TRUE(to_rgba8(*back) == in.image.pixels) << c.name;
        }
    }
}

TEST(EncodeAndWrite, LosslessTargetsKeepTheImage) {
    const Inputs in;
    ScratchFolder folder;
    ASSERT_TRUE(encode_and_write(folder / "a.webp", data_url("image/png", in.png), "webp", 100).success);
    auto webp = decode_image(read_file(folder / "a.webp"));
    ASSERT_TRUE(webp.ok());
    EXPECT_TRUE(webp->pixels == in.image.pixels);
}

TEST(EncodeAndWrite, PngKeepsTheImagesOwnColourType) {
    // A bare gray, a 16-bit and an alpha-free picture: converting one of them to RGBA on the way
    // would change both the format and the pixel bytes.
    const PixelFormat formats[] = {PixelFormat::gray8, PixelFormat::gray_alpha16, PixelFormat::rgb8};
    for (PixelFormat format : formats) {
        const DecodedImage image = synthetic_image(9, 5, format);
        ScratchFolder folder;
        ASSERT_TRUE(encode_and_write(folder / "a.png", data_url("image/png", *encode_png(image)), "png", {}).success);
        auto back = decode_image(read_file(folder / "a.png"));
        ASSERT_TRUE(back.ok());
        EXPECT_EQ(back->format, format);
        EXPECT_TRUE(back->pixels == image.pixels);
    }
}

TEST(EncodeAndWrite, QualityChangesOnlyJpegAndDefaultsTo90) {
    const Inputs in;
    const std::string url = data_url("image/png", in.png);
    ScratchFolder folder;
    // Returns the bytes of the written file, not their number, so the comparisons below cover the
    // whole content. Calls with the same format overwrite the same file.
    auto size_of = [&](std::string format, std::optional<uint8_t> quality) {
        const std::string target = folder / ("q." + format);
        EXPECT_TRUE(encode_and_write(target, url, format, quality).success);
        return read_file(target);
    };
    EXPECT_EQ(size_of("jpg", std::nullopt), size_of("jpg", 90));
    EXPECT_NE(size_of("jpg", 70), size_of("jpg", 100));
    EXPECT_EQ(size_of("png", 70), size_of("png", 100));
    EXPECT_EQ(size_of("webp", 70), size_of("webp", 100));

    const std::vector<uint8_t> rgb = flatten_over_white(in.image);
    // Comparing with a direct encode_jpeg_rgb call at 90 pins the default to that number, and also
    // shows that the picture is flattened over white first.
    EXPECT_EQ(size_of("jpg", std::nullopt), *encode_jpeg_rgb(rgb.data(), in.image.width, in.image.height, 90));
}

TEST(EncodeAndWrite, JpegShowsTheImageOverWhite) {
    // One flat colour per case, big enough for JPEG to keep it within a step.
    struct Case { std::array<uint8_t, 4> rgba; std::array<int, 3> expected; };
    // At alpha 128 white contributes 255 - 128 = 127 and the channel value 10 contributes 10 x 128
    // / 255, about 5, which gives 132. Black at alpha 127 leaves 255 - 127 = 128.
    const Case cases[] = {{{10, 20, 30, 128}, {132, 137, 142}}, {{0, 0, 0, 0}, {255, 255, 255}},
                          {{0, 0, 0, 127}, {128, 128, 128}}};
    for (const Case& c : cases) {
        DecodedImage image{16, 16, PixelFormat::rgba8, {}};
        // 16 x 16 = 256 equal pixels fill whole JPEG blocks, even with halved chroma, so no other
        // colour can disturb the first pixel, the one checked below.
        for (int i = 0; i < 256; ++i) image.pixels.insert(image.pixels.end(), c.rgba.begin(), c.rgba.end());
        ScratchFolder folder;
        ASSERT_TRUE(encode_and_write(folder / "a.jpg", data_url("image/png", *encode_png(image)), "jpg", 100).success);
        auto back = decode_image(read_file(folder / "a.jpg"));
        ASSERT_TRUE(back.ok());
        for (int ch = 0; ch < 3; ++ch) EXPECT_NEAR(back->pixels[ch], c.expected[ch], 1);
    }
}

TEST(EncodeAndWrite, DecodeFailuresWriteNothing) {
    const Inputs in;
    std::vector<uint8_t> truncated(in.png.begin(), in.png.begin() + in.png.size() / 2);
    struct Case { std::string name, url, prefix; };
    // Offsets count from the start of the payload: iVBO fills positions 0 to 3, so the blank (code
    // 32) or line feed (code 10) stands at 4. iVBORw has six characters and lacks the two of
    // padding that would make it a multiple of four.
    const Case cases[] = {
        {"blank in payload", "data:image/png;base64,iVBO Rw0K", "Base64 decode error: Invalid symbol 32, offset 4."},
        {"line break in payload", "data:image/png;base64,iVBO\nRw0K", "Base64 decode error: Invalid symbol 10, offset 4."},
        {"missing padding", "data:image/png;base64,iVBORw", "Base64 decode error: Invalid padding"},
        {"not an image", data_url("image/png", {'h', 'e', 'l', 'l', 'o'}),
         "Image decode error: The image format could not be determined"},
        {"truncated png", data_url("image/png", truncated), "Image decode error: "},
        {"webp media type, broken payload", "data:image/webp;base64,UklGR", "Base64 decode error: "},
    };
    for (const Case& c : cases) {
        // A WebP target can take the pass-through road, so the failures are tried with it as well
        // as with the formats that always re-encode.
        for (const char* format : {"png", "jpg", "webp"}) {
            ScratchFolder folder;
            // The parent folders do not exist. If they appeared, they would have been created
            // before the input was known to decode.
            const std::string target = folder / "missing/deeper/out.png";
            const EncodeOutcome outcome = encode_and_write(target, c.url, format, 90);
            EXPECT_FALSE(outcome.success) << c.name;
            EXPECT_EQ(outcome.bytes_written, 0u);
            ASSERT_TRUE(outcome.error) << c.name;
            // rfind with position 0 is a starts-with test: it matches at index 0 or not at all.
            EXPECT_EQ(outcome.error->rfind(c.prefix, 0), 0u) << c.name << ": " << *outcome.error;
            EXPECT_FALSE(std::filesystem::exists(folder / "missing")) << c.name;
        }
    }
}

TEST(EncodeAndWrite, RefusesHugeImagesBeforeAllocating) {
    const std::vector<uint8_t> png = test::huge_png_header();
    ScratchFolder folder;
    const EncodeOutcome outcome = encode_and_write(folder / "a.png", data_url("image/png", png), "png", {});
    EXPECT_FALSE(outcome.success);
    EXPECT_EQ(outcome.error->rfind("Image decode error: The image is too large", 0), 0u) << *outcome.error;
    EXPECT_FALSE(std::filesystem::exists(folder / "a.png"));
}

TEST(EncodeAndWrite, CreatesMissingFoldersAndReplacesWholeFiles) {
    const Inputs in;
    ScratchFolder folder;
    const std::string target = folder / "a/b/c/shot.png";
    const EncodeOutcome first = encode_and_write(target, data_url("image/png", in.png), "png", {});
    ASSERT_TRUE(first.success) << first.error.value_or("");
    EXPECT_EQ(std::filesystem::file_size(target), first.bytes_written);

    // A much longer file at the target leaves none of its bytes behind.
    std::ofstream(target, std::ios::binary) << std::string(first.bytes_written * 3, 'x');
    const DecodedImage small = synthetic_image(2, 2, PixelFormat::rgb8);
    const EncodeOutcome second = encode_and_write(target, data_url("image/png", *encode_png(small)), "png", {});
    ASSERT_TRUE(second.success);
    EXPECT_EQ(read_file(target), *encode_png(small));

    // The pass-through road must create missing folders too, and here the file has to equal the
    // payload itself.
    const std::string webp_target = folder / "d/e/shot.webp";
    const EncodeOutcome webp = encode_and_write(webp_target, data_url("image/webp", in.webp), "webp", {});
    ASSERT_TRUE(webp.success);
    EXPECT_EQ(read_file(webp_target), in.webp);
}

TEST(EncodeAndWrite, WriteFailuresCarryTheSystemsText) {
    const Inputs in;
    ScratchFolder folder;
    // A regular file used as a parent folder makes the system answer ENOTDIR, and the scratch
    // folder itself as target gives EISDIR; 20 and 21 are their Linux numbers.
    std::ofstream(folder / "plain-file") << "x";
    struct Case { std::string target, url, expected; };
    const Case cases[] = {
        {folder / "plain-file/shot.png", data_url("image/png", in.png),
         "File write error: Not a directory (os error 20)"},
        {folder.path().string(), data_url("image/png", in.png), "File write error: Is a directory (os error 21)"},
        {folder / "plain-file/shot.webp", data_url("image/webp", in.webp),
         "Failed to write WebP file: Not a directory (os error 20)"},
    };
    for (const Case& c : cases) {
        // The format is WebP in every case, whatever the target is called, so the differing
        // prefixes come from the payload: the PNG is encoded again, the WebP passes through.
        const EncodeOutcome outcome = encode_and_write(c.target, c.url, "webp", {});
        EXPECT_FALSE(outcome.success);
        EXPECT_EQ(outcome.error.value_or(""), c.expected) << c.target;
    }
}

// The system stops the write part-way (a file size limit stands in for a full
// disk): the previous file keeps its bytes and no temporary file is left behind.
TEST(EncodeAndWrite, WriteCutShortKeepsThePreviousFile) {
    const Inputs in;
    ScratchFolder folder;
    // Longer than the 256-byte limit set below, so each previous file has to be written before the
    // limit is lowered.
    const std::string previous(4096, 'p');
    struct Case { std::string name, url, format, expected; };
    const Case cases[] = {
        {"shot.png", data_url("image/png", in.png), "png", "File write error: File too large (os error 27)"},
        {"shot.webp", data_url("image/webp", in.webp), "webp", "Failed to write WebP file: File too large (os error 27)"},
    };
    for (const Case& c : cases) {
        const std::string target = folder / c.name;
        std::ofstream(target, std::ios::binary) << previous;
        // Guards the set-up: output that fitted into 256 bytes would be written in full and the
        // limit would not be reached.
        ASSERT_GT(in.png.size(), 256u);
        ASSERT_GT(in.webp.size(), 256u);

        rlimit saved{};
        ASSERT_EQ(getrlimit(RLIMIT_FSIZE, &saved), 0);
        // By default SIGXFSZ ends the process. With the signal ignored, a write beyond the limit
        // fails with EFBIG, errno 27, which encode_and_write can report.
        const auto saved_handler = std::signal(SIGXFSZ, SIG_IGN);
        rlimit limited = saved;
        // Lowering the soft limit alone keeps the hard limit, so the process may raise it again
        // without special rights.
        limited.rlim_cur = 256;
        ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &limited), 0);
        const EncodeOutcome outcome = encode_and_write(target, c.url, c.format, {});
        // The limit holds for all files the process writes, so it is lifted before the checks run
        // and before the next case writes its previous file.
        setrlimit(RLIMIT_FSIZE, &saved);
        std::signal(SIGXFSZ, saved_handler);

        EXPECT_FALSE(outcome.success) << c.name;
        EXPECT_EQ(outcome.error.value_or(""), c.expected);
        const std::vector<uint8_t> kept = read_file(target);
        EXPECT_TRUE(std::string(kept.begin(), kept.end()) == previous) << c.name << ": " << kept.size() << " bytes";
    }
    // One entry for each of the two targets; a temporary file left by either call would raise the
    // count.
    size_t files = 0;
    for ([[maybe_unused]] const auto& entry : std::filesystem::directory_iterator(folder.path())) ++files;
    EXPECT_EQ(files, 2u);
}

// As an ordinary user (root passes every permission check): a new file in a
// folder without write access fails with the system's text; a writable file
// there is written in place.
TEST(EncodeAndWrite, ReadOnlyFolderAsAnOrdinaryUser) {
    const Inputs in;
    ScratchFolder folder;
    // The folder is opened to all users so that the spare user can create the locked folder inside
    // it.
    std::filesystem::permissions(folder.path(), std::filesystem::perms::all);
    const std::string url = data_url("image/png", in.png);
    const std::string report = testing::as_spare_user([&] {
        const auto locked = folder.path() / "locked";
        std::filesystem::create_directory(locked);
        std::ofstream(locked / "old.png") << "old";
        // Without write permission no entry can be added to or renamed in this folder, while
        // old.png, being writable itself, can still be opened and overwritten. It therefore has to
        // be created before this call.
        std::filesystem::permissions(locked, std::filesystem::perms::owner_read | std::filesystem::perms::owner_exec);
        const EncodeOutcome fresh = encode_and_write((locked / "a.png").string(), url, "png", {});
        const EncodeOutcome existing = encode_and_write((locked / "old.png").string(), url, "png", {});
        const bool replaced = read_file(locked / "old.png") == in.png;
        // The destructor of ScratchFolder restores permissions on the outer folder only, so the
        // inner one is made writable again here to let its content be removed.
        std::filesystem::permissions(locked, std::filesystem::perms::owner_all);
        // Both outcomes and the content check are folded into one string, the value that
        // as_spare_user hands back for the comparison below.
        return fresh.error.value_or("written") + "\n" + existing.error.value_or("written") + (replaced ? " whole" : "");
    });
    EXPECT_EQ(report, "File write error: Permission denied (os error 13)\nwritten whole");
}

}  // namespace
}  // namespace pictorn

namespace pictorn {
namespace {

TEST(EncodeAndWrite, EncoderLimitsAreReportedAndWriteNothing) {
    struct Case { uint32_t width; std::string format, expected_prefix; };
    const Case cases[] = {
        {70000, "jpg", "JPEG encode error: "},   // JPEG stops at 65535 pixels a side
        {17000, "webp", "WebP encode error: "},  // WebP at 16383
    };
    for (const Case& c : cases) {
        // One row of 70000 x 3 = 210000 bytes is far below the memory limit for decoding, so the
        // picture decodes and the failure falls to the encoder's limit on side length.
        const DecodedImage line{c.width, 1, PixelFormat::rgb8, std::vector<uint8_t>(size_t(c.width) * 3, 40)};
        ScratchFolder folder;
        const std::string target = folder / "out";
        const EncodeOutcome outcome = encode_and_write(target, data_url("image/png", *encode_png(line)), c.format, {});
        EXPECT_FALSE(outcome.success) << c.format;
        EXPECT_EQ(outcome.error.value_or("").rfind(c.expected_prefix, 0), 0u) << outcome.error.value_or("");
        // Some text has to follow the prefix, so that the reason is not lost.
        EXPECT_GT(outcome.error.value_or("").size(), c.expected_prefix.size());
        EXPECT_FALSE(std::filesystem::exists(target));
    }
}

}  // namespace
}  // namespace pictorn
