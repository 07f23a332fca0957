#pragma once
// A scripted capture environment: the screen, monitors and active window are
// plain fields, time moves only when read, sleeps are recorded, and detached
// tasks are kept for the test to run when it chooses.
#include <functional>
#include <memory>
#include <mutex>
#include <stdexcept>
#include <string>
#include <vector>

#include "lib/capture.h"

namespace pictorn::fakes {

struct Placement {
    std::string label;
    int32_t x, y, width, height;
    bool operator==(const Placement&) const = default;
};

class FakeCaptureEnvironment : public CaptureEnvironment {
public:
    // A 2 x 2 screen whose origin lies left of the primary monitor.
    FakeCaptureEnvironment() {
        pixels = {255, 0, 0, 255, 0, 255, 0, 255, 0, 0, 255, 255, 9, 8, 7, 255};
        monitors = {MonitorInfo{"left", -2, 0, 1, 2, 1.0, false}, MonitorInfo{"main", 0, 0, 1, 2, 1.5, true}};
    }

    Result<platform::ScreenGrab> grab_virtual_screen() override {
        log("grab");
        if (throw_in_grab) throw std::runtime_error(throw_in_grab);
        if (!grab_error.empty()) return fail(grab_error);
        platform::ScreenGrab grab = platform::ScreenGrab::of_pixels(-2, 0, 2, 2, pixels);
        if (short_by) grab.size -= short_by;
        return grab;
    }
    std::vector<MonitorInfo> list_monitors() override {
        log("list_monitors");
        return monitors;
    }
    platform::VirtualScreen virtual_screen_metrics() override { return metrics; }
    std::optional<platform::DesktopRect> foreground_window_frame() override {
        log("foreground_window_frame");
        return frame;
    }
    void place_overlay_client_area(host::Window& window, int32_t x, int32_t y, int32_t width,
                                   int32_t height) override {
        log("place");
        std::lock_guard lock(mutex_);
        placements.push_back({window.label(), x, y, width, height});
    }
    std::chrono::steady_clock::time_point now() override {
        log("now");
        std::lock_guard lock(mutex_);
        clock += tick;
        return clock;
    }
    void sleep_for(std::chrono::nanoseconds duration) override {
        std::lock_guard lock(mutex_);
        sleeps.push_back(duration);
    }
    void run_detached(std::function<void()> task) override {
        std::lock_guard lock(mutex_);
        detached.push_back(std::move(task));
    }

    void run_detached_tasks() {
        std::vector<std::function<void()>> tasks;
        {
            std::lock_guard lock(mutex_);
            tasks.swap(detached);
        }
        for (auto& task : tasks) task();
    }

    // Without running them; see FakeCaptureEnvironmentOwner.
    void drop_detached_tasks() {
        std::vector<std::function<void()>> tasks;
        {
            std::lock_guard lock(mutex_);
            tasks.swap(detached);
        }
    }

    void log(std::string call) {
        std::lock_guard lock(mutex_);
        calls.push_back(std::move(call));
    }

    std::vector<uint8_t> pixels;  // of a 2 x 2 screen at (-2, 0)
    size_t short_by = 0;           // bytes missing from the grab
    std::string grab_error;
    const char* throw_in_grab = nullptr;
    std::vector<MonitorInfo> monitors;
    platform::VirtualScreen metrics{-2, 0, 2, 2};
    std::optional<platform::DesktopRect> frame;
    std::chrono::steady_clock::time_point clock{};
    std::chrono::nanoseconds tick{std::chrono::microseconds(6250)};  // so latency reads 6.25 ms

    std::vector<std::string> calls;
    std::vector<Placement> placements;
    std::vector<std::chrono::nanoseconds> sleeps;
    std::vector<std::function<void()>> detached;

private:
    std::mutex mutex_;
};

// A fake environment shared with the code under test. A task handed to
// run_detached holds its environment, as a detached thread must; the fake keeps
// the tasks instead of running them, so the ones never run are dropped with the
// owner, or the environment and its tasks would keep each other alive.
class FakeCaptureEnvironmentOwner {
public:
    FakeCaptureEnvironmentOwner() = default;
    FakeCaptureEnvironmentOwner(const FakeCaptureEnvironmentOwner&) = delete;
    FakeCaptureEnvironmentOwner& operator=(const FakeCaptureEnvironmentOwner&) = delete;
    ~FakeCaptureEnvironmentOwner() { environment_->drop_detached_tasks(); }

    FakeCaptureEnvironment* operator->() const { return environment_.get(); }
    FakeCaptureEnvironment& operator*() const { return *environment_; }
    operator std::shared_ptr<CaptureEnvironment>() const { return environment_; }

private:
    std::shared_ptr<FakeCaptureEnvironment> environment_ = std::make_shared<FakeCaptureEnvironment>();
};

}  // namespace pictorn::fakes
