#include "platform/linux/x11_keys.h"

#include <X11/keysym.h>

namespace pictorn::platform::x11 {
namespace {

struct NamedKey {
    std::uint32_t vk;
    KeySym symbol;
};

// Keys outside the letter, digit and function-key runs.
constexpr NamedKey kNamedKeys[] = {
    {0x2C, XK_Print},   {0xDE, XK_apostrophe}, {0xBC, XK_comma},        {0xBD, XK_minus},
    {0xBE, XK_period},  {0xBF, XK_slash},      {0xBA, XK_semicolon},    {0xBB, XK_equal},
    {0xDB, XK_bracketleft}, {0xDC, XK_backslash}, {0xDD, XK_bracketright}, {0xC0, XK_grave},
    {0x26, XK_Up},      {0x28, XK_Down},       {0x25, XK_Left},         {0x27, XK_Right},
    {0x1B, XK_Escape},  {0x09, XK_Tab},        {0x2D, XK_Insert},       {0x2E, XK_Delete},
    {0x24, XK_Home},    {0x23, XK_End},        {0x21, XK_Prior},        {0x22, XK_Next},
    {0x20, XK_space},   {0x0D, XK_Return},     {0x08, XK_BackSpace},
};

constexpr unsigned kAllModifiers = ShiftMask | LockMask | ControlMask | Mod1Mask | Mod2Mask | Mod3Mask |
                                   Mod4Mask | Mod5Mask;

// Every virtual key keysym_for_vk names, so that a key code can be looked up
// the way the grabs look up theirs.
std::vector<std::uint32_t> all_vks() {
    std::vector<std::uint32_t> vks;
    for (std::uint32_t vk = 'A'; vk <= 'Z'; ++vk) vks.push_back(vk);
    for (std::uint32_t vk = '0'; vk <= '9'; ++vk) vks.push_back(vk);
    for (std::uint32_t vk = 0x70; vk <= 0x87; ++vk) vks.push_back(vk);
    for (const NamedKey& key : kNamedKeys) vks.push_back(key.vk);
    return vks;
}

}  // namespace

KeySym keysym_for_vk(std::uint32_t vk) {
    if (vk >= 'A' && vk <= 'Z') return XK_a + (vk - 'A');
    if (vk >= '0' && vk <= '9') return XK_0 + (vk - '0');
    if (vk >= 0x70 && vk <= 0x87) return XK_F1 + (vk - 0x70);
    for (const NamedKey& key : kNamedKeys) {
        if (key.vk == vk) return key.symbol;
    }
    return NoSymbol;
}

unsigned x_modifiers(std::uint32_t modifiers) {
    unsigned mask = 0;
    if (modifiers & hotkey_modifier::control) mask |= ControlMask;
    if (modifiers & hotkey_modifier::alt) mask |= Mod1Mask;
    if (modifiers & hotkey_modifier::shift) mask |= ShiftMask;
    if (modifiers & hotkey_modifier::win) mask |= Mod4Mask;
    return mask;
}

unsigned num_lock_mask(Display* display) {
    unsigned mask = 0;
    const KeyCode num_lock = XKeysymToKeycode(display, XK_Num_Lock);
    XModifierKeymap* map = XGetModifierMapping(display);
    if (!map) return 0;
    for (int modifier = 0; modifier < 8 && num_lock; ++modifier) {
        for (int i = 0; i < map->max_keypermod; ++i) {
            if (map->modifiermap[modifier * map->max_keypermod + i] == num_lock) mask = 1u << modifier;
        }
    }
    XFreeModifiermap(map);
    return mask;
}

std::vector<unsigned> lock_variants(Display* display) {
    const unsigned num = num_lock_mask(display);
    std::vector<unsigned> variants = {0, LockMask};
    if (num && num != LockMask) {
        variants.push_back(num);
        variants.push_back(num | LockMask);
    }
    return variants;
}

std::optional<KeyDown> key_down_of(Display* display, unsigned keycode, unsigned state) {
    const unsigned held = state & kAllModifiers & ~(LockMask | num_lock_mask(display));
    if (held & ~kComboMask) return std::nullopt;
    static const std::vector<std::uint32_t> vks = all_vks();
    for (std::uint32_t vk : vks) {
        if (XKeysymToKeycode(display, keysym_for_vk(vk)) != keycode) continue;
        KeyDown key;
        key.vk = vk;
        key.ctrl = held & ControlMask;
        key.alt = held & Mod1Mask;
        key.shift = held & ShiftMask;
        key.win = held & Mod4Mask;
        return key;
    }
    return std::nullopt;
}

}  // namespace pictorn::platform::x11
