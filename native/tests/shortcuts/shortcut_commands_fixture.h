#pragma once
// The shortcut-command tests' fixture: a configuration, a manager whose hook
// thread "runs" as id 77, and a probe that refuses what it is told to.
#include <gtest/gtest.h>

#include <map>
#include <memory>
#include <optional>
#include <shared_mutex>
#include <string>
#include <vector>

#include "lib/shortcut_commands.h"
#include "lib/shortcut_startup.h"
#include "shortcut_test_support.h"
#include "shortcuts/hook_bindings.h"

namespace pictorn::testing {

// Refuses the displays it is told about and records every trial.
struct FakeProbe {
    std::map<std::string, std::string> refused;
    std::vector<std::string> tried;
    HotkeyProbe probe() {
        return [this](const ParsedShortcut& shortcut) -> std::optional<std::string> {
            tried.push_back(shortcut.display);
            auto found = refused.find(shortcut.display);
            if (found == refused.end()) return std::nullopt;
            return found->second;
        };
    }
};

struct ShortcutCommands : ::testing::Test {
    TempConfig config;
    FakeHookBackend fake;
    std::shared_ptr<GuardedShortcutManager> shortcuts = std::make_shared<GuardedShortcutManager>();
    std::shared_ptr<HotkeyReceiver> receiver;
    FakeProbe probe;

    void SetUp() override {
        auto created = ShortcutManager::create(fake.backend());
        shortcuts->manager = created.manager;
        receiver = created.receiver;
        ASSERT_TRUE(shortcuts->manager->start(config.manager->get().hotkeys));
        fake.thread_id->store(77);
    }

    ShortcutUpdateResult update(const std::string& action, const std::string& key, bool enabled) {
        return update_shortcut(*config.manager, *shortcuts, action, key, enabled, probe.probe());
    }

    static std::optional<std::string> bound_display(std::optional<ParsedShortcut> HookBindings::*binding) {
        std::shared_lock reading(HOOK_BINDINGS.lock);
        const auto& value = (*HOOK_BINDINGS.bindings).*binding;
        if (!value) return std::nullopt;
        return value->display;
    }
};

}  // namespace pictorn::testing
