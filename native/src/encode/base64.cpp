/*
 * Converts between bytes and base64 text, three bytes to four symbols, through a 24-bit group in
 * each direction. Decoding first checks the entire text, then its padding and last symbol, and
 * only then allocates and fills the output. The final loops therefore look symbols up without
 * testing them again.
 */
#include "encode/base64.h"

#include <array>

namespace pictorn {
namespace {

constexpr char kAlphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
constexpr uint8_t kInvalid = 0xFF;

// Inverts the alphabet at compile time; kInvalid lies outside the symbol values 0 to 63, so one
// lookup both checks and decodes.
constexpr std::array<uint8_t, 256> make_decode_table() {
    std::array<uint8_t, 256> table{};
    for (auto& v : table) v = kInvalid;
    for (uint8_t i = 0; i < 64; ++i) table[uint8_t(kAlphabet[i])] = i;
    return table;
}
constexpr auto kDecode = make_decode_table();

Error invalid_symbol(const char* what, size_t offset, uint8_t byte) {
    return fail(std::string(what) + std::to_string(byte) + ", offset " + std::to_string(offset) + ".");
}

}  // namespace

std::string base64_encode(std::span<const uint8_t> bytes) {
    // Filling with '=' up front means a short last group only overwrites its data symbols: one
    // byte 0x4D gives "TQ==".
    std::string out((bytes.size() + 2) / 3 * 4, '=');
    char* o = out.data();
    size_t i = 0;
    for (; i + 3 <= bytes.size(); i += 3) {
        uint32_t v = uint32_t(bytes[i]) << 16 | uint32_t(bytes[i + 1]) << 8 | bytes[i + 2];
        *o++ = kAlphabet[v >> 18];
        *o++ = kAlphabet[(v >> 12) & 63];
        *o++ = kAlphabet[(v >> 6) & 63];
        *o++ = kAlphabet[v & 63];
    }
    if (size_t left = bytes.size() - i) {
        uint32_t v = uint32_t(bytes[i]) << 16 | (left == 2 ? uint32_t(bytes[i + 1]) << 8 : 0);
        o[0] = kAlphabet[v >> 18];
        o[1] = kAlphabet[(v >> 12) & 63];
        if (left == 2) o[2] = kAlphabet[(v >> 6) & 63];
    }
    return out;
}

Result<std::vector<uint8_t>> base64_decode(std::string_view text) {
    const size_t n = text.size();
    auto byte_at = [&](size_t i) { return uint8_t(text[i]); };

    // A lone stray byte at the end (typically a line feed) is named as such.
    if (n % 4 == 1 && byte_at(n - 1) != '=' && kDecode[byte_at(n - 1)] == kInvalid)
        return invalid_symbol("Invalid symbol ", n - 1, byte_at(n - 1));

    // Once padding has begun only '=' may follow; otherwise the first '=' is blamed, so "TQ==TQ=="
    // reports byte 61 at offset 2.
    size_t first_pad = std::string_view::npos;
    for (size_t i = 0; i < n; ++i) {
        uint8_t b = byte_at(i);
        if (b == '=') {
            if (first_pad == std::string_view::npos) {
                // A group needs at least two symbols to hold one byte, so '=' cannot be its first
                // or second character.
                if (i % 4 < 2) return invalid_symbol("Invalid symbol ", i, b);
                first_pad = i;
            }
            continue;
        }
        if (first_pad != std::string_view::npos) return invalid_symbol("Invalid symbol ", first_pad, '=');
        if (kDecode[b] == kInvalid) return invalid_symbol("Invalid symbol ", i, b);
    }

    const size_t data_len = first_pad == std::string_view::npos ? n : first_pad;
    const size_t pad = n - data_len;
    const size_t rem = data_len % 4;
    if (rem == 1) return fail("Invalid input length: " + std::to_string(n));
    // Without padding the groups must be complete; with it, symbols and '=' must fill exactly one
    // group, so "TQ=" fails.
    if (pad == 0 ? rem != 0 : rem + pad != 4) return fail("Invalid padding");
    if (rem != 0) {
        uint8_t last = byte_at(data_len - 1);
        // Two symbols carry 12 bits for one byte and three carry 18 for two, leaving 4 or 2 low
        // bits over. "TR==" is refused because R is 17, whose low four bits are not zero.
        uint8_t unused_bits = rem == 2 ? 0x0F : 0x03;
        if (kDecode[last] & unused_bits) return invalid_symbol("Invalid last symbol ", data_len - 1, last);
    }

    // A rest of two symbols adds one byte and a rest of three adds two: 7 symbols give 3 + 2 = 5
    // bytes.
    std::vector<uint8_t> out(data_len / 4 * 3 + (rem ? rem - 1 : 0));
    uint8_t* o = out.data();
    size_t i = 0;
    for (; i + 4 <= data_len; i += 4) {
        uint32_t v = uint32_t(kDecode[byte_at(i)]) << 18 | uint32_t(kDecode[byte_at(i + 1)]) << 12 |
                     uint32_t(kDecode[byte_at(i + 2)]) << 6 | kDecode[byte_at(i + 3)];
        *o++ = uint8_t(v >> 16);
        *o++ = uint8_t(v >> 8);
        *o++ = uint8_t(v);
    }
    if (rem) {
        uint32_t v = uint32_t(kDecode[byte_at(i)]) << 18 | uint32_t(kDecode[byte_at(i + 1)]) << 12 |
                     (rem == 3 ? uint32_t(kDecode[byte_at(i + 2)]) << 6 : 0);
        *o++ = uint8_t(v >> 16);
        if (rem == 3) *o++ = uint8_t(v >> 8);
    }
    return out;
}

}  // namespace pictorn
