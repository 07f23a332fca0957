// The shortcut grammar: an accepted text's display form parses to the same
// shortcut and the same conflict key; the tokens are trimmed, non-empty and "+"-free.
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "fuzz_check.h"
#include "shortcuts/grammar.h"

using namespace pictorn;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    for (std::string_view token : shortcut_tokens(text)) {
        FUZZ_CHECK(!token.empty() && token.find('+') == std::string_view::npos);
        FUZZ_CHECK(token.data() >= text.data() && token.data() + token.size() <= text.data() + text.size());
    }

    const std::string key = conflict_key(text);
    Result<ParsedShortcut> parsed = parse_shortcut(text);
    if (!parsed) {
        FUZZ_CHECK(!parsed.error().empty());
        return 0;
    }
    Result<ParsedShortcut> again = parse_shortcut(parsed->display);
    FUZZ_CHECK(again && *again == *parsed);
    FUZZ_CHECK(conflict_key(parsed->display) == key);
    FUZZ_CHECK(key.rfind("vk_") != std::string::npos);
    return 0;
}
