#include "lib/startup.h"

#include <exception>

#include "config/config_manager.h"
#include "lib/capture_trigger.h"
#include "lib/commands.h"
#include "lib/shell_windows.h"
#include "lib/shortcut_startup.h"
#include "lib/tray.h"
#include "platform/autostart.h"
#include "platform/joined_thread.h"

namespace pictorn {

Result<host::AppContext> context_creation_thread(const EmbeddedResources& resources) {
    return build_app_context(resources);
}

Result<void> setup_app(host::App& app, const SetupState& state) {
    // 1. The overlay exists and lies over the virtual screen before the first capture.
    (void)ensure_overlay_window(app);

    // 2. The tray; without it the program still runs.
    if (auto tray = setup_tray(app); !tray)
        *state.err << "[Tray] Error setting up system tray: " << tray.error() << '\n' << std::flush;

    // 3., 4. Native listeners of the tray's events.
    host::App* app_handle = &app;
    auto config = state.configMgr;
    app.listen("trigger-capture", [app_handle, config](const nlohmann::json& payload) {
        on_trigger_capture(*app_handle, config, payload);
    });
    app.listen("open-screenshot-folder",
               [config](const nlohmann::json& payload) { on_open_screenshot_folder(config, payload); });

    // 5. The settings window's close rule.
    host::WindowPtr settings = app.find_window(kSettingsLabel);
    if (settings) attach_settings_close_rule(settings, config);

    // 6. The hot-key consumer.
    if (auto consumer = start_hotkey_consumer(app, state.receiver, config); !consumer)
        return fail(consumer.error());

    // 7. The command line.
    CommandLine flags = read_command_line(state.args);
    if (flags.capture) {
        (void)begin_capture(app, config->get(), "region");
    } else if (!flags.silent) {
        show_settings_window(app);
    }
    return {};
}

int run(host::Builder& builder, const EmbeddedResources& resources, std::vector<std::string> args,
        std::ostream& err) {
    // 2., 3. Configuration and the start-up copy of it.
    std::shared_ptr<ConfigManager> config_manager = ConfigManager::create();
    AppConfig startup_config = config_manager->get();

    // 4. The login start entry follows the flag at every start.
    platform::sync_autostart(startup_config.general.startWithWindows, err);

    // 5., 6. The shortcut manager and its hook thread.
    ShortcutStartup shortcuts = create_shortcut_manager();
    if (auto started = start_shortcut_manager(*shortcuts.manager, startup_config.hotkeys); !started)
        err << "[Shortcuts] Error starting shortcuts listener: " << started.error() << '\n' << std::flush;

    // 7., 8. The builder: shell open, single instance, managed state, setup, commands.
    auto setup_state = std::make_shared<SetupState>(SetupState{config_manager, shortcuts.receiver, args, &err});
    host::BuilderConfig config;
    config.shell_open_plugin = true;
    config.on_second_instance = [](host::App& app, std::vector<std::string> argv, std::string cwd) {
        on_second_instance(app, std::move(argv), std::move(cwd));
    };
    config.setup = [setup_state](host::App& app) { return setup_app(app, *setup_state); };
    auto managed_config = config_manager;
    auto managed_shortcuts = shortcuts.manager;
    config.commands = [managed_config, managed_shortcuts](host::App& app, host::Invocation& call) {
        return dispatch_command(CommandContext{app, managed_config, managed_shortcuts}, call);
    };

    // 9., 10. The context, built on its own 8 MiB thread and joined.
    std::optional<Result<host::AppContext>> built;
    auto thread = platform::run_joined_thread(kContextThreadStack, "pictorn-context", [&] {
        try {
            built.emplace(context_creation_thread(resources));
        } catch (const std::exception& error) {
            built.emplace(fail(error.what()));
        } catch (...) {
            built.emplace(fail("unknown failure"));
        }
    });
    if (!thread) {
        err << "unable to create thread with 8MiB stack: " << thread.error() << '\n' << std::flush;
        return 101;
    }
    if (!built || !*built) {
        err << "error while creating the generated application context: "
            << (built ? built->error() : std::string("no context")) << '\n'
            << std::flush;
        return 101;
    }

    // 11. Build and run; a later launch hands over and ends here with 0.
    auto ran = builder.build_and_run(std::move(config), std::move(built->value()));
    if (!ran) {
        err << "error while running pictorn application: " << ran.error() << '\n' << std::flush;
        return 101;
    }
    return *ran;
}

}  // namespace pictorn
