// Dialog and form templates: every control with its id, kind, caption,
// position and size in dialog units, in template order (which is also the
// tab and stacking order). The windows build themselves from these tables.
#pragma once

#include <span>
#include <string_view>

namespace Res {

enum class ControlKind {
    PushButton,
    DefaultPushButton,
    CheckBox,        // automatic check box
    PushLikeCheck,   // automatic check box drawn as a push button with an image
    ImageButton,     // push button showing an image
    RadioButton,     // automatic radio button
    GroupBox,
    Label,
    Edit,
    DropDownList,    // list without an edit field
    DropDownCombo,   // list with an edit field the user may type in
    Icon,
    OwnerDrawButton, // placeholder of a button the window creates itself
};

// Style details the toolkit widgets need; the rest of a control's style
// follows from its kind.
enum ControlFlags : unsigned {
    kNone = 0,
    kTabStop = 1u << 0,
    kReadOnly = 1u << 1,
    kDigitsOnly = 1u << 2,  // typed characters other than digits are refused
    kCentered = 1u << 3,
    kRightAligned = 1u << 4,
    kStaticEdge = 1u << 5,
    kTransparent = 1u << 6,
    kNoPrefix = 1u << 7,    // "&" is shown, not a mnemonic
    kInvisible = 1u << 8,
};

struct ControlTemplate {
    int id;  // 0: a control the code never addresses
    ControlKind kind;
    std::string_view caption;
    int x, y, cx, cy;  // dialog units; a list's cy is its drop-down height
    unsigned flags;
};

struct DialogTemplate {
    int id;
    std::string_view caption;  // empty: no caption (the main form)
    int cx, cy;                // dialog units
    std::string_view fontFace;
    int fontPoints;
    std::span<const ControlTemplate> controls;

    // The control with this id, or null.
    const ControlTemplate* Find(int controlId) const;
};

// The fixed dialog base units: a horizontal dialog unit is a quarter of 6
// pixels, a vertical one an eighth of 13 pixels, so that the layout lines up
// with the bitmaps whatever font the toolkit picks.
inline constexpr int kBaseUnitX = 6;
inline constexpr int kBaseUnitY = 13;

// value * numerator / denominator rounded to the nearest integer, halves
// away from zero, in 64-bit arithmetic.
int MulDiv(int value, int numerator, int denominator);
inline int DluToPixelsX(int dlu) { return MulDiv(dlu, kBaseUnitX, 4); }
inline int DluToPixelsY(int dlu) { return MulDiv(dlu, kBaseUnitY, 8); }

// The main form: 328 x 295 dialog units, no caption, thin border.
extern const DialogTemplate kOrmalinForm;
// The about box: "About Ormalin", 167 x 74.
extern const DialogTemplate kAboutBox;
// "Device Options", 205 x 117.
extern const DialogTemplate kDeviceOptionsDialog;
// "DTS Encode Options", 135 x 95.
extern const DialogTemplate kDtsOptionsDialog;

// The template with this id, or null.
const DialogTemplate* FindDialogTemplate(int id);

}  // namespace Res
