/*
 * Implements the capture and overlay commands in two layers: functions that return a plain Result,
 * and the _command wrappers that turn it into a reply of null, text or an error. Both layers meet
 * the capture flow in capture_active, which begin_capture sets, reveal_overlay requires and
 * close_overlay clears.
 */
#include "lib/capture_commands.h"

#include "lib/capture_payloads.h"
#include "lib/capture_trigger.h"
#include "platform/memory.h"

namespace pictorn {

Result<std::string> capture_screen(CaptureEnvironment& environment) {
    Result<CapturePayload> capture = capture_on_thread(environment);
    if (!capture) return fail(capture.error());
    return capture_payload_json(*capture);
}

Result<std::string> capture_screen() { return capture_screen(*system_capture_environment()); }

Result<void> trigger_capture(host::App& app, const std::shared_ptr<CaptureEnvironment>& environment,
                             ConfigManager& config_manager, const std::optional<std::string>& mode) {
    // This one copy goes into the init-capture event, so settings changed during the capture do
    // not reach that page.
    const AppConfig config = config_manager.get();
    return begin_capture(app, environment, config, mode.value_or("region"));
}

Result<void> trigger_capture(host::App& app, ConfigManager& config_manager, const std::optional<std::string>& mode) {
    return trigger_capture(app, system_capture_environment(), config_manager, mode);
}

Result<void> reveal_overlay(host::App& app) {
    host::WindowPtr overlay = app.find_window(kOverlayLabel);
    if (!overlay) return {};
    // A reveal still on its way when the overlay was closed (the user pressed
    // Escape before the page had drawn) must not bring the closed overlay back.
    if (!capture_active.load()) return {};
    if (Result<void> shown = overlay->show(); !shown) return shown;
    return overlay->set_focus();
}

Result<void> close_overlay(host::App& app) {
    host::WindowPtr overlay = app.find_window(kOverlayLabel);
    if (overlay) {
        // When hiding fails, the capture stays active, as the overlay may still be on screen.
        if (Result<void> hidden = overlay->hide(); !hidden) return hidden;
    }
    // Also reached when there is no overlay window. Until the flag is cleared, begin_capture
    // returns without taking a new capture.
    capture_active.store(false);
    platform::release_free_memory();
    return {};
}

namespace {
CommandResult null_or_error(const Result<void>& outcome) {
    if (!outcome) return fail(outcome.error());
    return reply_null();
}
}  // namespace

CommandResult trigger_capture_command(const CommandContext& context, std::optional<std::string> mode) {
    // configMgr must not be null here, as it is dereferenced without a check.
    return null_or_error(trigger_capture(context.app, *context.configMgr, mode));
}

CommandResult capture_screen_command(const CommandContext&) {
    Result<std::string> payload = capture_screen();
    if (!payload) return fail(payload.error());
    return reply_text(std::move(*payload));
}

CommandResult reveal_overlay_command(const CommandContext& context) {
    return null_or_error(reveal_overlay(context.app));
}

CommandResult close_overlay_command(const CommandContext& context) { return null_or_error(close_overlay(context.app)); }

}  // namespace pictorn
