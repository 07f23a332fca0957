/*
 * Checks two decisions with tables of plain values, without a display or a GL driver: how an
 * on/off text is read, and whether a set of facts about the machine means software rendering.
 */
#include "host/gtk/compositing_gtk.h"

#include <gtest/gtest.h>


namespace pictorn::host::gtk {
namespace {

TEST(ForcedCompositing, ReadsOnAndOffAndIgnoresTheRest) {
    struct Case {
        const char* value;
        std::optional<bool> forced;
    };
    // Case does not matter, but the whole value must match: "Off" is false, while " on" with its
    // leading space gives no decision, just like an unset value.
    const Case cases[] = {
        {nullptr, std::nullopt}, {"", std::nullopt},   {"on", true},   {"ON", true},  {"1", true},
        {"yes", true},           {"off", false},       {"Off", false}, {"0", false},  {"no", false},
        {"auto", std::nullopt},  {" on", std::nullopt}, {"2", std::nullopt},
    };
    for (const Case& c : cases) EXPECT_EQ(forced_compositing(c.value), c.forced) << (c.value ? c.value : "(unset)");
}

TEST(SoftwareGl, FromTheEnvironmentTheGpuAndTheRendererName) {
    struct Case {
        const char* name;
        GlFacts facts;
        bool software;
    };
    // The facts are positional: LIBGL_ALWAYS_SOFTWARE, GALLIUM_DRIVER, whether a render node
    // exists, then the renderer name. A variable can outweigh the name, as "1" with "AMD Radeon"
    // counts as software, and a missing name with a render node counts as hardware.
    const Case cases[] = {
        {"no render node", {nullptr, nullptr, false, std::nullopt}, true},
        {"render node, renderer not asked", {nullptr, nullptr, true, std::nullopt}, false},
        {"hardware renderer", {nullptr, nullptr, true, "Mesa Intel(R) UHD Graphics 620 (KBL GT2)"}, false},
        {"llvmpipe", {nullptr, nullptr, true, "llvmpipe (LLVM 15.0.6, 256 bits)"}, true},
        {"softpipe", {nullptr, nullptr, true, "softpipe"}, true},
        {"old swrast", {nullptr, nullptr, true, "Software Rasterizer"}, true},
        {"LIBGL_ALWAYS_SOFTWARE=1", {"1", nullptr, true, "AMD Radeon"}, true},
        {"LIBGL_ALWAYS_SOFTWARE=0", {"0", nullptr, true, "AMD Radeon"}, false},
        {"LIBGL_ALWAYS_SOFTWARE empty", {"", nullptr, true, std::nullopt}, false},
        {"GALLIUM_DRIVER=llvmpipe", {nullptr, "llvmpipe", true, std::nullopt}, true},
        {"GALLIUM_DRIVER=radeonsi", {nullptr, "radeonsi", true, std::nullopt}, false},
    };
    for (const Case& c : cases) EXPECT_EQ(software_gl(c.facts), c.software) << c.name;
}

}  // namespace
}  // namespace pictorn::host::gtk
