/*
 * Turns a resource dialog template into live Qt widgets. BuildDialog prepares the window's title,
 * flags, font, size and icon and hands over to BuildControls, which creates a widget for each
 * entry except owner-drawn buttons, converts its rectangle from dialog units to pixels and sets
 * its id, focus policy and visibility. Callers find the controls through the returned
 * BuiltControls, whose pointers do not own them: the widgets belong to their Qt parent. The id
 * also stays on the widget itself, so it can be read back without the map.
 */
#include "app/ui/dialog_builder.h"

#include "app/ui/bitmaps.h"
#include "app/ui/controls.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDialog>
#include <QGroupBox>
#include <QLabel>
#include <QPushButton>
#include <QRadioButton>

namespace {

using Res::ControlKind;
using Res::ControlTemplate;

// Name of the dynamic property that SetControlId writes and ControlId reads.
const char* const kControlIdProperty = "controlId";
constexpr int kScreenDpi = 96;
// The height of a closed drop-down list: the dialog font's line and its
// frame, as 12 dialog units.
constexpr int kDropDownHeightDlu = 12;

// A string_view need not end in a null character, so its length is passed along.
QString Text(std::string_view text) { return QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size())); }

// Centered wins when both flags are set; with neither, the text is left-aligned.
Qt::Alignment HorizontalAlignment(unsigned flags)
{
    if (flags & Res::kCentered)
        return Qt::AlignHCenter;
    if (flags & Res::kRightAligned)
        return Qt::AlignRight;
    return Qt::AlignLeft;
}

// Returns a widget owned by parent, or null for a kind the caller has to skip. Geometry, id and
// focus are left to BuildControls, so a new kind needs only its own settings here.
QWidget* CreateControl(const ControlTemplate& control, QWidget* parent)
{
    switch (control.kind) {
    case ControlKind::PushButton:
    case ControlKind::DefaultPushButton: {
        auto* button = new QPushButton(Text(control.caption), parent);
        // Push buttons in a QDialog are auto-default unless told otherwise, and Enter would then
        // press whichever one has the focus. Only the template's default button should answer it.
        button->setAutoDefault(false);
        button->setDefault(control.kind == ControlKind::DefaultPushButton);
        return button;
    }
    case ControlKind::CheckBox:
        return new QCheckBox(Text(control.caption), parent);
    case ControlKind::PushLikeCheck: {
        // Checkable makes the image button keep its pressed look while checked, standing in for a
        // push-like check box.
        auto* button = new CImageButton(parent);
        button->setCheckable(true);
        return button;
    }
    case ControlKind::ImageButton:
        return new CImageButton(parent);
    case ControlKind::RadioButton:
        return new QRadioButton(Text(control.caption), parent);
    case ControlKind::GroupBox: {
        auto* box = new CGroupBox(Text(control.caption), parent);
        // A frame drawn around other controls: clicks go to what lies inside.
        box->setAttribute(Qt::WA_TransparentForMouseEvents);
        return box;
    }
    case ControlKind::Label: {
        auto* label = new QLabel(Text(control.caption), parent);
        label->setAlignment(HorizontalAlignment(control.flags) | Qt::AlignTop);
        // Without this QLabel guesses the format, and a caption that looks like markup would be
        // rendered as rich text.
        label->setTextFormat(Qt::PlainText);
        label->setAttribute(Qt::WA_TransparentForMouseEvents);
        return label;
    }
    case ControlKind::Edit: {
        auto* edit = new CEdit(parent);
        edit->setReadOnly(control.flags & Res::kReadOnly);
        edit->SetDigitsOnly(control.flags & Res::kDigitsOnly);
        edit->setAlignment(HorizontalAlignment(control.flags) | Qt::AlignVCenter);
        return edit;
    }
    case ControlKind::DropDownList:
    case ControlKind::DropDownCombo: {
        auto* combo = new QComboBox(parent);
        combo->setEditable(control.kind == ControlKind::DropDownCombo);
        // Otherwise Enter in an editable list would add the typed text as a new entry.
        combo->setInsertPolicy(QComboBox::NoInsert);
        return combo;
    }
    case ControlKind::Icon: {
        auto* icon = new QLabel(parent);
        const QIcon app = ApplicationIcon();
        if (!app.isNull())
            icon->setPixmap(app.pixmap(32, 32));
        icon->setAlignment(Qt::AlignLeft | Qt::AlignTop);
        return icon;
    }
    case ControlKind::OwnerDrawButton:
        return nullptr;
    }
    return nullptr;
}

}  // namespace

QFont DialogFont(std::string_view face, int points)
{
    QFont font;
    if (face == "MS Sans Serif")
    {
        font.setFamily("Liberation Sans");
        // The later names are fallbacks, tried in order when the first family is not installed.
        font.setFamilies({"Liberation Sans", "Arimo", "Arial"});
    }
    else
        font.setFamily(Text(face));
    font.setStyleHint(QFont::SansSerif);
    // Pixels are points * 96 / 72: 8 points give 10.67, rounded to 11. A pixel size keeps the text
    // in step with the fixed layout whatever the screen's own resolution.
    font.setPixelSize(Res::MulDiv(points, kScreenDpi, 72));
    // Full hinting keeps the glyphs on whole pixels as narrow as the 6 x 13
    // base units assume ("Sample Rate:" fits its 66 pixels).
    font.setHintingPreference(QFont::PreferFullHinting);
    return font;
}

QFont TimeFieldFont()
{
    QFont font = DialogFont("MS Sans Serif", 8);
    // A cell of 18 pixels is a character height of about 16 pixels in this
    // face; 13 keeps "00:00:00.00" inside the 80-pixel start and end fields.
    font.setPixelSize(13);
    font.setWeight(QFont::Medium);
    return font;
}

int ControlId(const QWidget* control)
{
    // An unset property reads as an invalid QVariant, whose toInt() is 0, so a widget without an
    // id and a null pointer give the same answer.
    return control ? control->property(kControlIdProperty).toInt() : 0;
}

void SetControlId(QWidget* control, int id)
{
    control->setProperty(kControlIdProperty, id);
    if (id != 0)
        control->setObjectName(QString("control%1").arg(id));
}

// Converts both edges and subtracts, rather than converting the width and height. Two controls
// that meet at unit 25 thus both use the converted 25 and meet in pixels too; rounding sizes
// separately could leave a gap or an overlap.
QRect ControlRect(const ControlTemplate& control, QPoint origin)
{
    const int x = Res::DluToPixelsX(control.x);
    const int y = Res::DluToPixelsY(control.y);
    const int right = Res::DluToPixelsX(control.x + control.cx);
    const int bottom = Res::DluToPixelsY(control.y + control.cy);
    return QRect(origin.x() + x, origin.y() + y, right - x, bottom - y);
}

BuiltControls BuildControls(const Res::DialogTemplate& dialog, QWidget* parent, QPoint origin)
{
    BuiltControls built;
    for (const ControlTemplate& control : dialog.controls) {
        QWidget* widget = CreateControl(control, parent);
        if (!widget)
            continue;
        QRect rect = ControlRect(control, origin);
        // The template's own height is not used for drop-downs; the closed field gets a fixed one.
        if (control.kind == ControlKind::DropDownList || control.kind == ControlKind::DropDownCombo)
            rect.setHeight(Res::DluToPixelsY(kDropDownHeightDlu));
        widget->setGeometry(rect);
        SetControlId(widget, control.id);
        // Widgets that take no focus by nature, such as labels and frames, keep that. The others
        // take it by click, and by Tab only with the tab-stop flag.
        if (widget->focusPolicy() != Qt::NoFocus)
            widget->setFocusPolicy(control.flags & Res::kTabStop ? Qt::StrongFocus : Qt::ClickFocus);
        if (control.flags & Res::kInvisible)
            widget->hide();
        built.inOrder.push_back(widget);
        // If an id occurs twice, the map keeps the later widget while inOrder holds both.
        if (control.id != 0)
            built.byId[control.id] = widget;
    }
    return built;
}

BuiltControls BuildDialog(const Res::DialogTemplate& dialog, QDialog* window)
{
    window->setWindowTitle(Text(dialog.caption));
    window->setWindowFlags(Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowSystemMenuHint |
                           Qt::WindowCloseButtonHint);
    // Set on the window, the font is inherited by the controls created as its children below.
    window->setFont(DialogFont(dialog.fontFace, dialog.fontPoints));
    window->setFixedSize(Res::DluToPixelsX(dialog.cx), Res::DluToPixelsY(dialog.cy));
    const QIcon icon = ApplicationIcon();
    if (!icon.isNull())
        window->setWindowIcon(icon);
    return BuildControls(dialog, window);
}
