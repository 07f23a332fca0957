#pragma once
// The consumer thread: turns hot-key ids from the channel into captures.
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "config/app_config.h"
#include "shortcuts/hotkey_channel.h"

namespace pictorn {

class ConfigManager;

// Starts a capture with the given configuration copy and mode; its failure is dropped.
using CaptureStarter = std::function<void(const AppConfig& config, const std::string& mode)>;

// "region" for 1001 and 1004, "fullscreen" for 1002, "window" for 1003, each only
// while its action is enabled in `hotkeys`; nullopt otherwise.
std::optional<std::string> capture_mode_for(std::uint32_t id, const HotkeysConfig& hotkeys);

// Runs until every sender is gone; takes a fresh configuration copy for every id.
void hotkey_action_consumer(HotkeyReceiver& receiver, std::shared_ptr<ConfigManager> config,
                            const CaptureStarter& start_capture);

}  // namespace pictorn
