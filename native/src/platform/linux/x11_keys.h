#pragma once
// How the X11 hot keys name keys: the key symbol of each virtual-key code the
// shortcut grammar knows, the modifier bits of a combination, and the lock
// modifiers a grab must ignore. The grabs and the key presses that windows of
// this program hand on are matched through the same tables.
#include <X11/Xlib.h>

#include <cstdint>
#include <optional>
#include <vector>

#include "platform/hotkey_types.h"

namespace pictorn::platform::x11 {

// The modifiers a combination can hold.
inline constexpr unsigned kComboMask = ShiftMask | ControlMask | Mod1Mask | Mod4Mask;

// NoSymbol for a virtual key the grammar does not produce.
KeySym keysym_for_vk(std::uint32_t vk);

// The X modifier bits of hotkey_modifier bits.
unsigned x_modifiers(std::uint32_t modifiers);

// The modifier bit that Num Lock sets on this server (0 when it has none).
unsigned num_lock_mask(Display* display);

// The lock states a combination must fire in: none, Caps Lock, and with Num
// Lock when the server has it.
std::vector<unsigned> lock_variants(Display* display);

// A key press (key code and modifier state of its X event) as the combination
// a grab would take it for: the virtual key whose symbol lies on that key code,
// and the modifiers held. Caps Lock and Num Lock do not count; any other
// modifier a combination cannot hold (Mod3, Mod5) means no combination at all,
// since no grab fires with it. nullopt for a key no shortcut can name.
std::optional<KeyDown> key_down_of(Display* display, unsigned keycode, unsigned state);

}  // namespace pictorn::platform::x11
