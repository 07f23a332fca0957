#pragma once
// Fixtures of the shortcut tests: a configuration in a throw-away folder, a hook
// backend that starts no thread, and a wall clock the test moves by hand.
#include <atomic>
#include <chrono>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "fakes/temp_config.h"
#include "shortcuts/hook_bindings.h"
#include "shortcuts/shortcut_manager.h"

namespace pictorn::testing {

// Records what the manager asks of the OS side; a started "thread" takes id 77.
struct FakeHookBackend {
    int starts = 0;
    std::vector<std::uint32_t> posts;
    std::vector<std::uint32_t> retries;
    RunningFlag running;
    HookThreadId thread_id;

    HookThreadBackend backend() {
        return {[this](RunningFlag r, HookThreadId id) {
                    ++starts;
                    running = r;
                    thread_id = id;
                },
                [this](std::uint32_t id) {
                    posts.push_back(id);
                    return true;
                },
                [this](std::uint32_t id) {
                    retries.push_back(id);
                    return true;
                }};
    }
};

// Each reading is the previous one plus `step` (1000 ms unless set).
struct SteppingClock {
    std::shared_ptr<std::atomic<std::int64_t>> ms = std::make_shared<std::atomic<std::int64_t>>(1'700'000'000'000);
    std::int64_t step = 1000;

    WallClock clock() const {
        auto cell = ms;
        auto by = step;
        return [cell, by] {
            return std::chrono::system_clock::time_point(std::chrono::milliseconds(cell->fetch_add(by) + by));
        };
    }
};

inline std::chrono::system_clock::time_point at_ms(std::int64_t ms) {
    return std::chrono::system_clock::time_point(std::chrono::milliseconds(ms));
}

}  // namespace pictorn::testing
