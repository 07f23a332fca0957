#pragma once
// The one entry for every capture the user sees, and the overlay window it
// freezes the screen into.
#include <atomic>
#include <cstdint>
#include <memory>
#include <string_view>

#include "config/app_config.h"
#include "host/host.h"
#include "lib/capture.h"
#include "result.h"

namespace pictorn {

// True from a capture's start until close_overlay ends it; makes captures exclusive.
extern std::atomic<bool> capture_active;

inline constexpr std::string_view kOverlayLabel = "overlay";

// Returns success at once when the overlay is showing or a capture is under way;
// otherwise captures, lays the hidden overlay over the virtual screen, emits
// init-capture and starts the one-second reveal fallback.
Result<void> begin_capture(host::App& app, const AppConfig& config, std::string_view mode);
Result<void> begin_capture(host::App& app, const std::shared_ptr<CaptureEnvironment>& environment,
                           const AppConfig& config, std::string_view mode);

// The overlay window, built if it is gone, laid over the virtual screen.
Result<host::WindowPtr> ensure_overlay_window(host::App& app);
Result<host::WindowPtr> ensure_overlay_window(host::App& app, CaptureEnvironment& environment);

// Body of the detached fallback thread: after one second, shows and focuses the
// overlay if the page has not revealed it and the capture is still active.
// `capture` is the number begin_capture gave its capture: a fallback outliving
// its capture leaves a later one to its own page.
void overlay_reveal_fallback(CaptureEnvironment& environment, const host::WindowPtr& window, uint64_t capture);

}  // namespace pictorn
