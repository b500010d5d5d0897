/*
 * Holds the main menu and its keyboard accelerators as constant tables and publishes them as two
 * spans. Command ids tie the two together: a menu item and a key with the same id stand for the
 * same command. The spans point into the file-local arrays, which live as long as the program.
 */
#include "res/menus.h"

#include "res/resource_ids.h"

#include <array>

namespace Res {

namespace {

// The length must match the rows: a surplus element would be zero-filled and so read as one more
// separator.
const std::array<MenuItem, 8> kSetupItems = {{
    {ID_FILE_NEW, "&New\tCtrl+N"},
    {ID_FILE_OPEN, "&Open...\tCtrl+O"},
    {ID_FILE_SAVE, "&Save\tCtrl+S"},
    {ID_FILE_SAVE_AS, "Save &As..."},
    {0, ""},
    {ID_FILE_MRU_FILE1, kRecentFilePlaceholder, true},
    {0, ""},
    {ID_APP_EXIT, "E&xit"},
}};

const std::array<MenuItem, 2> kOptionsItems = {{
    {ID_DEVICE_OPTIONS, "&Device Options..."},
    {ID_ENCODER_OPTIONS, "&Encoder Options..."},
}};

const std::array<MenuItem, 6> kHelpItems = {{
    {ID_HELP_MANUAL, "&Ormalin Help\tF1"},
    {0, ""},
    {ID_WEB_SITE, "Ormalin &Web Site"},
    {0, ""},
    {ID_LEGAL, "&Legal"},
    {ID_APP_ABOUT, "&About Ormalin..."},
}};

const std::array<Menu, 3> kMenus = {{
    {"&Setup", kSetupItems},
    {"&Options", kOptionsItems},
    {"&Help", kHelpItems},
}};

// Copy, cut, paste and undo have two rows each: Ctrl+C and Ctrl+Insert both give ID_EDIT_COPY, for
// example.
const std::array<Accelerator, 15> kAccelerators = {{
    {VirtualKey::C, kCtrl, ID_EDIT_COPY},
    {VirtualKey::N, kCtrl, ID_FILE_NEW},
    {VirtualKey::O, kCtrl, ID_FILE_OPEN},
    {VirtualKey::S, kCtrl, ID_FILE_SAVE},
    {VirtualKey::V, kCtrl, ID_EDIT_PASTE},
    {VirtualKey::Back, kAlt, ID_EDIT_UNDO},
    {VirtualKey::Delete, kShift, ID_EDIT_CUT},
    {VirtualKey::F1, kNoModifier, ID_HELP_MANUAL},
    {VirtualKey::F6, kNoModifier, ID_NEXT_PANE},
    {VirtualKey::F6, kShift, ID_PREV_PANE},
    {VirtualKey::Insert, kCtrl, ID_EDIT_COPY},
    {VirtualKey::Insert, kShift, ID_EDIT_PASTE},
    {VirtualKey::Space, kNoModifier, ID_PLAY_TOGGLE},
    {VirtualKey::X, kCtrl, ID_EDIT_CUT},
    {VirtualKey::Z, kCtrl, ID_EDIT_UNDO},
}};

}  // namespace

const std::span<const Menu> kMainMenu = kMenus;
const std::span<const Accelerator> kMainAccelerators = kAccelerators;

}  // namespace Res
