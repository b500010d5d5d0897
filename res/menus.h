// Menu 128 (the frame's menu bar) and accelerator table 128 as tables.
#pragma once

#include <span>
#include <string_view>

namespace Res {

struct MenuItem {
    int command;            // 0 for a separator
    std::string_view text;  // "&New\tCtrl+N": the key after the tab is shown, not bound
    bool grayed = false;
};

struct Menu {
    std::string_view title;
    std::span<const MenuItem> items;
};

// "&Setup", "&Options", "&Help", at positions 0, 1 and 2.
extern const std::span<const Menu> kMainMenu;

// The placeholder the recent-file list replaces (57616, "Recent File").
inline constexpr std::string_view kRecentFilePlaceholder = "Recent File";

enum KeyModifier : unsigned {
    kNoModifier = 0,
    kCtrl = 1u << 0,
    kShift = 1u << 1,
    kAlt = 1u << 2,
};

enum class VirtualKey { C, N, O, S, V, X, Z, Back, Delete, Insert, F1, F6, Space };

struct Accelerator {
    VirtualKey key;
    unsigned modifiers;
    int command;
};

// In table order; every entry is a virtual-key entry that highlights no menu.
extern const std::span<const Accelerator> kMainAccelerators;

}  // namespace Res
