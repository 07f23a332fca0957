// The scale factor chosen for a desktop point from a list of monitors.
#include <gtest/gtest.h>

#include "platform/capture.h"

namespace {

using pictorn::MonitorInfo;

MonitorInfo monitor(int32_t x, int32_t y, uint32_t width, uint32_t height, double scale, bool primary) {
    MonitorInfo info;
    info.x = x, info.y = y, info.width = width, info.height = height;
    info.scale_factor = scale, info.is_primary = primary;
    return info;
}

TEST(MonitorScale, ThePointsMonitorElseThePrimaryElseTheFirst) {
    // The left monitor covers x from -1920 to -1 and the primary covers 0 to 2559. The primary
    // comes second, so a fallback to the first entry would give 1.0 and be noticed.
    const std::vector<MonitorInfo> two = {monitor(-1920, 0, 1920, 1080, 1.0, false),
                                          monitor(0, 0, 2560, 1440, 2.0, true)};
    // Neither monitor is primary and the scales differ, so 1.25 shows the first entry was taken
    // and 1.5 the second.
    const std::vector<MonitorInfo> no_primary = {monitor(0, 0, 100, 100, 1.25, false),
                                                 monitor(100, 0, 100, 100, 1.5, false)};
    struct Case {
        const char* name;
        const std::vector<MonitorInfo>* monitors;
        int32_t x, y;
        double scale;
    };
    const std::vector<MonitorInfo> none;
    // In the edge case x is -1920 + 1920 = 0, one past the left monitor's last column, so a right
    // edge is exclusive. An empty list gives 1.0.
    const Case cases[] = {
        {"on the primary", &two, 0, 0, 2.0},
        {"on the left monitor", &two, -1, 500, 1.0},
        {"right edge belongs to the next monitor", &two, -1920 + 1920, 1079, 2.0},
        {"below every monitor: the primary", &two, 10, 5000, 2.0},
        {"no primary: the first", &no_primary, 500, 500, 1.25},
        {"no primary, on the second", &no_primary, 150, 50, 1.5},
        {"no monitors", &none, 0, 0, 1.0},
    };
    for (const auto& c : cases)
        EXPECT_DOUBLE_EQ(pictorn::platform::scale_factor_at(*c.monitors, c.x, c.y), c.scale) << c.name;
}

}  // namespace
