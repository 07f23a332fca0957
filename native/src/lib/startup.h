#pragma once
// Start-up and the setup step: the order in which the program's pieces start.
#include <memory>
#include <ostream>
#include <string>
#include <vector>

#include "host/host.h"
#include "lib/app_context.h"
#include "result.h"

namespace pictorn {

class ConfigManager;
struct HotkeyReceiver;

inline constexpr std::size_t kContextThreadStack = 8 * 1024 * 1024;  // 8,388,608 bytes

// The two flags; each matches only as a whole argument, byte for byte, anywhere.
struct CommandLine {
    bool silent = false;
    bool capture = false;
};
CommandLine read_command_line(const std::vector<std::string>& args);

// The body of the context thread.
Result<host::AppContext> context_creation_thread(const EmbeddedResources& resources);

// What the setup step owns until it runs.
struct SetupState {
    std::shared_ptr<ConfigManager> configMgr;
    std::shared_ptr<HotkeyReceiver> receiver;
    std::vector<std::string> args;  // the process's arguments, its own path first
    std::ostream* err = nullptr;    // diagnostics
};
Result<void> setup_app(host::App& app, const SetupState& state);

// The whole start-up (after main's DPI declaration); gives the process's exit code:
// what the application's exit asked for, 0 for a later launch that handed over to
// the running instance, 101 when start-up fails.
int run(host::Builder& builder, const EmbeddedResources& resources, std::vector<std::string> args,
        std::ostream& err);

}  // namespace pictorn
