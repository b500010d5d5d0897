/*
 * Lays out the main form and three dialogs as constant tables and gives the lookups and rounding
 * that turn them into windows. Small constexpr builders stamp out the repeated controls of a
 * channel row, so a row's position is stated once and its cells follow from it. Each
 * DialogTemplate views one of the control arrays without copying it. A window is found by id with
 * FindDialogTemplate, its controls with Find, and dialog units become pixels through MulDiv.
 * Nothing here changes at run time, so returned pointers stay valid for the whole program.
 */
#include "res/templates.h"

#include "res/resource_ids.h"

#include <array>
#include <cstdint>

namespace Res {

namespace {

using K = ControlKind;

// Shared by Mute and Solo; Clear and Channel pass kTabStop themselves.
constexpr unsigned kMute = kTabStop;
// The six source file names are no tab stops; the destination field is.
constexpr unsigned kNameField = kReadOnly | kStaticEdge;
// For the Start and End fields, the form's only editable text fields: a typed colon or point is
// refused, so just digits get in from the keyboard.
constexpr unsigned kTimeField = kDigitsOnly | kCentered | kTabStop;

// The six channel rows, top to bottom: Mute at (36, y), Solo at (52, y), the
// channel button at (70, y - 1), the file-name field at (128, y - 2) and
// Clear at (268, y). Rows are listed here by control, in template order.
constexpr int kRowLeftFront = 72;
// Rows are 15 units apart, which is not a whole number of pixels: DluToPixelsY gives 117, 141 and
// 166 for 72, 87 and 102, so steps alternate between 24 and 25.
constexpr int kRowRightFront = 87;
// Center and Sub Bass stand between the front and rear rows on screen, but the table lists their
// controls after the rear ones, so tabbing does not simply run downwards.
constexpr int kRowCenter = 102;
constexpr int kRowSubBass = 117;
constexpr int kRowLeftRear = 132;
// The last row's name field spans 145 to 159 and so touches the group boxes, which begin at 159; a
// wider row spacing would need those moved too.
constexpr int kRowRightRear = 147;

constexpr ControlTemplate Mute(int id, int y) { return {id, K::PushLikeCheck, "M", 36, y, 13, 10, kMute}; }
constexpr ControlTemplate Solo(int id, int y) { return {id, K::PushLikeCheck, "S", 52, y, 13, 10, kMute}; }
// Starting 2 higher at height 14 keeps the field centred on y + 5, like the 10-high Mute, Solo and
// Clear; Channel does the same with 1 higher and height 12.
constexpr ControlTemplate Name(int id, int y) { return {id, K::Edit, "", 128, y - 2, 136, 14, kNameField}; }
constexpr ControlTemplate Clear(int id, int y) { return {id, K::ImageButton, "C", 268, y, 14, 10, kTabStop}; }
// The template keeps only a view of the caption, so the text must outlive the table, as a string
// literal does.
constexpr ControlTemplate Channel(int id, std::string_view caption, int y)
{
    return {id, K::PushButton, caption, 70, y - 1, 55, 12, kTabStop};
}

// Reordering entries changes tab and stacking order. The size must match the list: too small fails
// to compile, too large appends zeroed entries, which are empty push buttons with id 0.
const std::array<ControlTemplate, 59> kFormControls = {{
    {IDC_CODING_MODE, K::DropDownList, "", 99, 54, 107, 89, kTabStop},
    {IDC_SAMPLE_RATE, K::DropDownList, "", 255, 54, 42, 57, kTabStop},
    Mute(IDC_MUTE_LEFT_FRONT, kRowLeftFront),
    Solo(IDC_SOLO_LEFT_FRONT, kRowLeftFront),
    Mute(IDC_MUTE_RIGHT_FRONT, kRowRightFront),
    Name(IDC_NAME_LEFT_FRONT, kRowLeftFront),
    Solo(IDC_SOLO_RIGHT_FRONT, kRowRightFront),
    Mute(IDC_MUTE_LEFT_REAR, kRowLeftRear),
    Solo(IDC_SOLO_LEFT_REAR, kRowLeftRear),
    Mute(IDC_MUTE_RIGHT_REAR, kRowRightRear),
    Solo(IDC_SOLO_RIGHT_REAR, kRowRightRear),
    Mute(IDC_MUTE_CENTER, kRowCenter),
    Solo(IDC_SOLO_CENTER, kRowCenter),
    Mute(IDC_MUTE_SUB_BASS, kRowSubBass),
    Solo(IDC_SOLO_SUB_BASS, kRowSubBass),
    Clear(IDC_CLEAR_LEFT_FRONT, kRowLeftFront),
    Name(IDC_NAME_RIGHT_FRONT, kRowRightFront),
    Name(IDC_NAME_LEFT_REAR, kRowLeftRear),
    Name(IDC_NAME_RIGHT_REAR, kRowRightRear),
    Name(IDC_NAME_CENTER, kRowCenter),
    Name(IDC_NAME_SUB_BASS, kRowSubBass),
    {IDC_ENCODE, K::PushButton, "Encode", 11, 178, 50, 12, kTabStop},
    Clear(IDC_CLEAR_RIGHT_FRONT, kRowRightFront),
    Clear(IDC_CLEAR_LEFT_REAR, kRowLeftRear),
    Clear(IDC_CLEAR_RIGHT_REAR, kRowRightRear),
    Clear(IDC_CLEAR_CENTER, kRowCenter),
    Clear(IDC_CLEAR_SUB_BASS, kRowSubBass),
    {IDC_STOP_ENCODE, K::PushButton, "Stop", 11, 194, 50, 12, kTabStop},
    {IDC_START_TIME, K::Edit, "", 83, 177, 53, 14, kTimeField},
    {IDC_END_TIME, K::Edit, "", 83, 193, 53, 14, kTimeField},
    {IDC_SET_START_FROM_PLAY, K::PushButton, "S", 139, 177, 13, 14, kTabStop},
    {IDC_SET_END_FROM_PLAY, K::PushButton, "S", 139, 193, 13, 14, kTabStop},
    {IDC_RESET_START, K::PushButton, "R", 155, 177, 13, 14, kTabStop},
    {IDC_RESET_END, K::PushButton, "R", 155, 193, 13, 14, kTabStop},
    {IDC_SOURCE_MODE, K::RadioButton, "Source", 271, 190, 39, 10, kTransparent},
    {IDC_DESTINATION_MODE, K::RadioButton, "Destination", 271, 199, 51, 10, kTransparent},
    {IDC_HOME, K::OwnerDrawButton, "HOME", 181, 178, 25, 14, kInvisible},
    {IDC_REWIND, K::OwnerDrawButton, "REWIND", 211, 178, 24, 14, kInvisible},
    {IDC_FAST_FORWARD, K::OwnerDrawButton, "FF", 235, 178, 21, 14, kInvisible},
    {IDC_STOP, K::OwnerDrawButton, "STOP", 259, 178, 22, 14, kInvisible},
    {IDC_PLAY, K::OwnerDrawButton, "PLAY", 285, 178, 20, 14, kInvisible},
    {IDC_DESTINATION, K::Edit, "", 99, 39, 198, 12, kNameField | kTabStop},
    {IDC_PLAYBACK_BOX, K::GroupBox, "", 177, 159, 146, 51, kNone},
    {0, K::GroupBox, "", 3, 159, 169, 51, kNone},
    {0, K::Label, "Start", 65, 180, 16, 8, kTransparent},
    {0, K::Label, "End", 65, 196, 16, 8, kTransparent},
    {IDC_CODING_MODE_LABEL, K::Label, "Audio Coding Mode:", 32, 56, 65, 9, kRightAligned | kTransparent},
    {IDC_SAMPLE_RATE_LABEL, K::Label, "Sample Rate:", 209, 56, 44, 9, kRightAligned | kTransparent},
    {IDC_PLAY_TIME, K::Edit, "", 181, 191, 47, 14, kReadOnly | kCentered | kStaticEdge | kTabStop},
    {0, K::Label, "Playback:", 237, 194, 32, 8, kTransparent},
    Channel(IDC_LEFT_FRONT, "Left Front", kRowLeftFront),
    {IDC_DESTINATION_BROWSE, K::PushButton, "Destination...", 34, 39, 61, 13, kTabStop},
    Channel(IDC_RIGHT_FRONT, "Right Front", kRowRightFront),
    Channel(IDC_LEFT_REAR, "Left Rear", kRowLeftRear),
    Channel(IDC_RIGHT_REAR, "Right Rear", kRowRightRear),
    Channel(IDC_CENTER, "Center", kRowCenter),
    Channel(IDC_SUB_BASS, "Sub Bass", kRowSubBass),
    {0, K::Label, "Playback:", 179, 164, 32, 8, kTransparent},
    {0, K::Label, "Encode:", 5, 164, 28, 8, kTransparent},
}};

// The version line has no text here but does have an id, so it can be found and filled; kNoPrefix
// keeps an "&" in that text literal.
const std::array<ControlTemplate, 3> kAboutControls = {{
    {0, K::Icon, "", 5, 5, 21, 20, kNone},
    {IDC_VERSION_TEXT, K::Label, "", 30, 9, 130, 8, kCentered | kNoPrefix},
    {IDOK, K::DefaultPushButton, "OK", 110, 54, 50, 14, kTabStop},
}};

// Label ids 1002 to 1005 are also those of name fields on the main form, so an id means something
// only together with its template.
const std::array<ControlTemplate, 11> kDeviceOptionsControls = {{
    {IDOK, K::DefaultPushButton, "OK", 50, 97, 50, 14, kTabStop},
    {IDCANCEL, K::PushButton, "Cancel", 105, 97, 50, 14, kTabStop},
    {IDC_DEVICES_LABEL, K::Label, "Playback Devices:", 72, 7, 60, 8, kNone},
    {IDC_FRONT_LABEL, K::Label, "Lf/Rf:", 30, 25, 20, 8, kNone},
    {IDC_SURROUND_LABEL, K::Label, "Ls/Rs:", 28, 43, 22, 8, kNone},
    {IDC_CENTER_LFE_LABEL, K::Label, "Center/LFE:", 10, 60, 40, 8, kNone},
    {IDC_DEVICE_FRONT, K::DropDownCombo, "", 51, 22, 140, 77, kTabStop},
    {IDC_DEVICE_SURROUND, K::DropDownCombo, "", 51, 40, 140, 79, kTabStop},
    {IDC_DEVICE_CENTER_LFE, K::DropDownCombo, "", 51, 58, 140, 78, kTabStop},
    {IDC_DEVICE_PREVIEW, K::DropDownCombo, "", 51, 76, 140, 76, kTabStop},
    {IDC_PREVIEW_LABEL, K::Label, "Preview:", 21, 79, 28, 8, kRightAligned},
}};

// The Data Rate list reaches 9 + 116 = 125, past the dialog's height of 95; that is no clash,
// since a list's cy measures its opened drop-down.
const std::array<ControlTemplate, 7> kDtsOptionsControls = {{
    {IDOK, K::DefaultPushButton, "OK", 19, 73, 50, 14, kTabStop},
    {IDCANCEL, K::PushButton, "Cancel", 78, 73, 50, 14, kTabStop},
    {0, K::Label, "Data Rate:", 18, 11, 36, 8, kNone},
    {IDC_DATA_RATE, K::DropDownList, "", 67, 9, 61, 116, kTabStop},
    {IDC_ATTENUATE_REAR, K::CheckBox, "Attenuate Rear Channels 3dB", 18, 52, 110, 10, kTabStop},
    {0, K::Label, "Sample Rate", 18, 32, 42, 8, kNone},
    {IDC_DTS_SAMPLE_RATE, K::DropDownList, "", 67, 29, 61, 65, kTabStop},
}};

// Changing the face or size does not move any control, because the base units are fixed; it only
// affects how well captions fit.
constexpr std::string_view kDialogFont = "MS Sans Serif";

}  // namespace

// The extern declarations in the header give these const objects external linkage; without them
// each would be private to this source.
const DialogTemplate kOrmalinForm{IDD_ORMALIN_FORM, "", 328, 295, kDialogFont, 8, kFormControls};
const DialogTemplate kAboutBox{IDD_ABOUTBOX, "About Ormalin", 167, 74, kDialogFont, 8, kAboutControls};
const DialogTemplate kDeviceOptionsDialog{IDD_DEVICE_OPTIONS, "Device Options", 205, 117, kDialogFont, 8,
                                          kDeviceOptionsControls};
const DialogTemplate kDtsOptionsDialog{IDD_DTS_OPTIONS, "DTS Encode Options", 135, 95, kDialogFont, 8,
                                       kDtsOptionsControls};

const ControlTemplate* DialogTemplate::Find(int controlId) const
{
    // Id 0 is shared by several labels and boxes, so asking for it yields null rather than
    // whichever comes first.
    for (const ControlTemplate& control : controls)
        if (control.id == controlId && controlId != 0)
            return &control;
    return nullptr;
}

const DialogTemplate* FindDialogTemplate(int id)
{
    // A new template must be added to this list as well, or lookup by id returns null for it.
    for (const DialogTemplate* t : {&kOrmalinForm, &kAboutBox, &kDeviceOptionsDialog, &kDtsOptionsDialog})
        if (t->id == id)
            return t;
    return nullptr;
}

int MulDiv(int value, int numerator, int denominator)
{
    // Widened before multiplying, so the product of two ints cannot overflow.
    const int64_t product = static_cast<int64_t>(value) * numerator;
    const int64_t half = denominator / 2;
    // Division truncates toward zero, so half is added with the product's sign. 13 units across:
    // 78 + 2 = 80, over 4 gives 20 for 19.5; -13 gives -20. The denominator must be positive.
    const int64_t rounded = product >= 0 ? (product + half) / denominator : (product - half) / denominator;
    // The quotient is not range-checked, so it has to fit an int.
    return static_cast<int>(rounded);
}

}  // namespace Res
