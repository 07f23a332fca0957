// Base64 both ways: any bytes encode and decode back to themselves, and a text
// the strict decoder accepts is exactly the encoding of what it gave.
#include <cstddef>
#include <cstdint>
#include <span>
#include <string_view>

#include "encode/base64.h"
#include "fuzz_check.h"

using namespace pictorn;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::span<const uint8_t> bytes(data, size);
    const std::string encoded = base64_encode(bytes);
    FUZZ_CHECK(encoded.size() == (size + 2) / 3 * 4);
    Result<std::vector<uint8_t>> round = base64_decode(encoded);
    FUZZ_CHECK(round && std::equal(round->begin(), round->end(), bytes.begin(), bytes.end()));

    const std::string_view text(reinterpret_cast<const char*>(data), size);
    Result<std::vector<uint8_t>> decoded = base64_decode(text);
    if (decoded) {
        FUZZ_CHECK(base64_encode(*decoded) == text);
    } else {
        FUZZ_CHECK(!decoded.error().empty());
    }
    return 0;
}
