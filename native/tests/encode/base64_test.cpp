/*
 * Covers the way from image text to bytes: Base64 in both directions, data URLs cut at the comma
 * before decoding, and the mapping of format names. Decoding is strict, and its messages are
 * compared literally, including the symbol's byte value and zero-based offset. The data URL
 * functions build on that decoder and put their own prefix before its message.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "encode/base64.h"
#include "encode/data_url.h"
#include "encode/format.h"

namespace pictorn {
namespace {

std::vector<uint8_t> bytes_of(std::string_view s) { return {s.begin(), s.end()}; }

TEST(Base64, EncodesAndDecodesStandardPaddedForms) {
    struct Case { std::string plain, encoded; };
    // For example, "fo" is 16 bits, padded with two zero bits to the indices 25, 38 and 60, hence
    // "Zm8=". The last case produces indices 62 and 63, the "+" and "/" of the standard alphabet.
    const Case cases[] = {
        {"", ""}, {"f", "Zg=="}, {"fo", "Zm8="}, {"foo", "Zm9v"}, {"foob", "Zm9vYg=="},
        {"fooba", "Zm9vYmE="}, {"foobar", "Zm9vYmFy"}, {"\xfb\xff\xfe", "+//+"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(base64_encode(bytes_of(c.plain)), c.encoded);
        auto decoded = base64_decode(c.encoded);
        ASSERT_TRUE(decoded.ok()) << c.encoded << ": " << decoded.error();
        EXPECT_EQ(*decoded, bytes_of(c.plain)) << c.encoded;
    }
    // 256 bytes are 85 full groups of three plus one byte, so this round trip also ends in a
    // padded group.
    std::vector<uint8_t> all(256);
    for (int i = 0; i < 256; ++i) all[i] = uint8_t(i);
    EXPECT_EQ(*base64_decode(base64_encode(all)), all);
}

TEST(Base64, RejectsNonStrictInputWithExactMessages) {
    struct Case { std::string input, message; };
    // When something follows the padding, the "=" is blamed and not the later byte, so
    // "Zm9vYmE=\r\n" reports offset 7. In "Zh==" the "h" is index 33, binary 100001, whose low
    // four bits belong to no byte and have to be zero.
    const Case cases[] = {
        {"Zm9v YmFy", "Invalid symbol 32, offset 4."},             // blank inside
        {"Zm9v\nYmFy", "Invalid symbol 10, offset 4."},            // line break inside
        {"Zm9vYmFy\n", "Invalid symbol 10, offset 8."},            // trailing line feed
        {"Zm9vYmE=\r\n", "Invalid symbol 61, offset 7."},          // bytes after the padding
        {"Zm-v", "Invalid symbol 45, offset 2."},                  // URL-safe alphabet
        {"Zm9v_w==", "Invalid symbol 95, offset 4."},
        {"Zg=a", "Invalid symbol 61, offset 2."},                  // symbol after "="
        {"Z===", "Invalid symbol 61, offset 1."},                  // "=" too early in the group
        {"Zm9v====", "Invalid symbol 61, offset 4."},
        {"Zm9vY", "Invalid input length: 5"},                      // final group of one symbol
        {"Zg", "Invalid padding"},                                 // missing padding
        {"Zm8", "Invalid padding"},
        {"Zg=", "Invalid padding"},
        {"Zg===", "Invalid padding"},                              // surplus padding
        {"Zm8==", "Invalid padding"},
        {"Zh==", "Invalid last symbol 104, offset 1."},            // non-zero trailing bits
        {"Zm9=", "Invalid last symbol 57, offset 2."},
    };
    for (const Case& c : cases) {
        auto decoded = base64_decode(c.input);
        ASSERT_FALSE(decoded.ok()) << c.input;
        EXPECT_EQ(decoded.error(), c.message) << c.input;
    }
}

TEST(DataUrl, PayloadIsTheTextAfterTheFirstComma) {
    EXPECT_EQ(data_url_payload("data:image/png;base64,Zm9v"), "Zm9v");
    EXPECT_EQ(data_url_payload("Zm9v"), "Zm9v");  // no comma: the whole text
    EXPECT_EQ(data_url_payload("a,b,c"), "b,c");
    EXPECT_EQ(data_url_payload("data:,"), "");

    // The media type has no influence on decoding, and bare Base64 gives the same bytes.
    EXPECT_EQ(*decode_data_url("data:text/plain;base64,Zm9vYmFy"), bytes_of("foobar"));
    EXPECT_EQ(*decode_data_url("Zm9vYmFy"), bytes_of("foobar"));
    auto bad = decode_data_url("data:image/png;base64,Zm9v YmFy");
    ASSERT_FALSE(bad.ok());
    // The offset counts from the start of the payload, not of the URL.
    EXPECT_EQ(bad.error(), "Base64 decode error: Invalid symbol 32, offset 4.");
    // After the cut at the first comma the payload is "a,b", so the second comma, byte 44, fails
    // at offset 1.
    EXPECT_EQ(decode_data_url("x,a,b").error(), "Base64 decode error: Invalid symbol 44, offset 1.");
}

TEST(FormatNames, EncoderAndSaveRules) {
    struct Case { std::string text; ImageFormat encoder; std::string save; };
    // Both functions ignore case and fall back to png, but the encoder choice also skips dots
    // while the save name does not. So ".jpg" selects the JPEG encoder and yet gives the save name
    // "png". Blanks are not trimmed by either.
    const Case cases[] = {
        {"png", ImageFormat::png, "png"},    {"PNG", ImageFormat::png, "png"},
        {"jpg", ImageFormat::jpeg, "jpg"},   {"JPEG", ImageFormat::jpeg, "jpg"},
        {".jpg", ImageFormat::jpeg, "png"},  {".JPEG", ImageFormat::jpeg, "png"},
        {"j.p.g", ImageFormat::jpeg, "png"}, {"webp", ImageFormat::webp, "webp"},
        {"WEBP", ImageFormat::webp, "webp"}, {".webp", ImageFormat::webp, "png"},
        {"", ImageFormat::png, "png"},       {"bmp", ImageFormat::png, "png"},
        {"gif", ImageFormat::png, "png"},    {" jpg", ImageFormat::png, "png"},
        {"jpg ", ImageFormat::png, "png"},   {"\xC3\x89webp", ImageFormat::png, "png"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(encoder_format(c.text), c.encoder) << c.text;
        EXPECT_EQ(save_format_name(c.text), c.save) << c.text;
    }
}

}  // namespace
}  // namespace pictorn
