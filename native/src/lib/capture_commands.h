#pragma once
// Bodies of the capture and overlay commands.
#include <memory>
#include <optional>
#include <string>

#include "config/config_manager.h"
#include "host/host.h"
#include "lib/capture.h"
#include "lib/commands.h"
#include "result.h"

namespace pictorn {

// capture_screen: the CapturePayload as JSON text; capture_active untouched.
Result<std::string> capture_screen();
Result<std::string> capture_screen(CaptureEnvironment& environment);

// trigger_capture: begin_capture with a fresh copy of the configuration; a
// missing mode means "region".
Result<void> trigger_capture(host::App& app, ConfigManager& config_manager, const std::optional<std::string>& mode);
Result<void> trigger_capture(host::App& app, const std::shared_ptr<CaptureEnvironment>& environment,
                             ConfigManager& config_manager, const std::optional<std::string>& mode);

// reveal_overlay: shows and focuses the overlay; nothing when there is none.
Result<void> reveal_overlay(host::App& app);

// close_overlay: hides the overlay and ends the capture.
Result<void> close_overlay(host::App& app);

// The rows' bodies in the dispatcher's shape.
CommandResult trigger_capture_command(const CommandContext& context, std::optional<std::string> mode);
CommandResult capture_screen_command(const CommandContext& context);
CommandResult reveal_overlay_command(const CommandContext& context);
CommandResult close_overlay_command(const CommandContext& context);

}  // namespace pictorn
