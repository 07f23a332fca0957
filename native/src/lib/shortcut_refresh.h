#pragma once
// reset_config's share of the global shortcuts. The shortcut code fills it in.
namespace pictorn {

struct GuardedShortcutManager;
struct HotkeysConfig;

// Under the manager's mutex: applies the bindings to the hook, then posts the
// re-register message to the hook thread when its id is known (a failed post
// is ignored).
void refresh_shortcut_bindings(GuardedShortcutManager& manager, const HotkeysConfig& hotkeys);

}  // namespace pictorn
