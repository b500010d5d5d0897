// The main form: construction, controls and layout, the initial update, the
// re-initialisation after New and Open, the channel rows by coding mode,
// tooltips and the message map.
#include "app/ui/ormalin_dlg.h"

#include "app/channel_layout.h"
#include "app/form_geometry.h"
#include "app/name_tables.h"
#include "app/profile_keys.h"
#include "app/ui/bitmaps.h"
#include "app/ui/dialog_builder.h"
#include "app/ui/main_frame.h"
#include "audio/wave_player.h"
#include "res/resource_ids.h"
#include "res/strings.h"
#include "res/templates.h"

#include <QComboBox>
#include <QGroupBox>
#include <QHelpEvent>
#include <QLabel>
#include <QPainter>
#include <QPushButton>
#include <QRadioButton>
#include <QScreen>
#include <QTimerEvent>
#include <QToolTip>

using namespace Res;

namespace {

// The form's thin border: its client area starts one pixel in.
constexpr int kBorder = 1;
// Template controls are shifted by this when they are built, and OnInitialUpdate takes it off
// again before it works out the form's size, so that size is free of the border.
const QPoint kClientOrigin(kBorder, kBorder);

// The play position is shown in whole seconds; the start and end of the encode carry two more
// digits after a point.
constexpr const char* kPlayTimeReset = "00:00:00";
constexpr const char* kEncodeTimeReset = "00:00:00.00";
// The longest reset text, "00:00:00.00", has 11 characters and so fits within this limit.
constexpr int kTimeFieldLimit = 12;
// Hint 1 and the first read of "WAVEFILE7" show these when the key is absent.
constexpr const char* kDefaultDestinationDts = "DTS Output.dts";
constexpr const char* kDefaultDestinationWav = "DTS Output.wav";

// Ties a control id and its bitmap name to the form's member for that button. Through the member
// pointer one loop can create, place or raise the buttons without naming each of them.
struct TransportButton {
    int id;
    const char* caption;
    CBitmapButton* COrmalinDlg::*member;
};

// In the order of creation and of their places in the Playback box.
const std::array<TransportButton, 5> kTransportButtons = {{
    {IDC_HOME, "HOME", &COrmalinDlg::m_btnHome},
    {IDC_REWIND, "REWIND", &COrmalinDlg::m_btnRewind},
    {IDC_FAST_FORWARD, "FF", &COrmalinDlg::m_btnFastForward},
    {IDC_STOP, "STOP", &COrmalinDlg::m_btnStop},
    {IDC_PLAY, "PLAY", &COrmalinDlg::m_btnPlay},
}};

QString Qs(const std::string& text) { return QString::fromStdString(text); }

// PixelRect takes the edge one past the last pixel, while QRect::right() is the last pixel itself.
// For left 10 and width 20, right() gives 29 and this gives 30.
PixelRect ToPixelRect(const QRect& rect) { return {rect.left(), rect.top(), rect.left() + rect.width(), rect.top() + rect.height()}; }

}  // namespace

using N = COrmalinDlg::Notification;

// Each row sets exactly one of the two handlers: the first takes no argument, the second is given
// the row's slot. In rows of the first kind the slot is not read, and SlotDestination often just
// fills the place. Keep the array size equal to the number of rows: a row too many does not
// compile, and one too few leaves a blank entry with neither handler. The connections keep
// references to these entries, which the static lifetime of the table allows.
const std::array<COrmalinDlg::MessageMapEntry, 41> COrmalinDlg::kMessageMap = {{
    {N::Clicked, IDC_LEFT_FRONT, &COrmalinDlg::OnLeftFront, nullptr, SlotLeftFront},
    {N::Clicked, IDC_RIGHT_FRONT, &COrmalinDlg::OnRightFront, nullptr, SlotRightFront},
    {N::Clicked, IDC_LEFT_REAR, &COrmalinDlg::OnLeftRear, nullptr, SlotLeftSurround},
    {N::Clicked, IDC_RIGHT_REAR, &COrmalinDlg::OnRightRear, nullptr, SlotRightSurround},
    {N::Clicked, IDC_CENTER, &COrmalinDlg::OnCenter, nullptr, SlotCenter},
    {N::Clicked, IDC_SUB_BASS, &COrmalinDlg::OnSubBass, nullptr, SlotLfe},
    {N::Clicked, IDC_CLEAR_LEFT_FRONT, nullptr, &COrmalinDlg::OnClear, SlotLeftFront},
    {N::Clicked, IDC_CLEAR_RIGHT_FRONT, nullptr, &COrmalinDlg::OnClear, SlotRightFront},
    {N::Clicked, IDC_CLEAR_LEFT_REAR, nullptr, &COrmalinDlg::OnClear, SlotLeftSurround},
    {N::Clicked, IDC_CLEAR_RIGHT_REAR, nullptr, &COrmalinDlg::OnClear, SlotRightSurround},
    {N::Clicked, IDC_CLEAR_CENTER, nullptr, &COrmalinDlg::OnClear, SlotCenter},
    {N::Clicked, IDC_CLEAR_SUB_BASS, nullptr, &COrmalinDlg::OnClear, SlotLfe},
    {N::Clicked, IDC_DESTINATION_BROWSE, &COrmalinDlg::OnDestination, nullptr, SlotDestination},
    {N::SelEndOk, IDC_SAMPLE_RATE, &COrmalinDlg::OnSampleRateSelected, nullptr, SlotDestination},
    {N::Clicked, IDC_HOME, &COrmalinDlg::OnHome, nullptr, SlotDestination},
    {N::Clicked, IDC_REWIND, &COrmalinDlg::OnRewind, nullptr, SlotDestination},
    {N::Clicked, IDC_FAST_FORWARD, &COrmalinDlg::OnFastForward, nullptr, SlotDestination},
    {N::Clicked, IDC_PLAY, &COrmalinDlg::OnPlay, nullptr, SlotDestination},
    {N::Clicked, IDC_STOP, &COrmalinDlg::OnStopPlay, nullptr, SlotDestination},
    {N::Clicked, IDC_MUTE_LEFT_FRONT, nullptr, &COrmalinDlg::OnMute, SlotLeftFront},
    {N::Clicked, IDC_MUTE_RIGHT_FRONT, nullptr, &COrmalinDlg::OnMute, SlotRightFront},
    {N::Clicked, IDC_MUTE_LEFT_REAR, nullptr, &COrmalinDlg::OnMute, SlotLeftSurround},
    {N::Clicked, IDC_MUTE_RIGHT_REAR, nullptr, &COrmalinDlg::OnMute, SlotRightSurround},
    {N::Clicked, IDC_MUTE_CENTER, nullptr, &COrmalinDlg::OnMute, SlotCenter},
    {N::Clicked, IDC_MUTE_SUB_BASS, nullptr, &COrmalinDlg::OnMute, SlotLfe},
    {N::Clicked, IDC_SOLO_LEFT_FRONT, nullptr, &COrmalinDlg::OnSolo, SlotLeftFront},
    {N::Clicked, IDC_SOLO_RIGHT_FRONT, nullptr, &COrmalinDlg::OnSolo, SlotRightFront},
    {N::Clicked, IDC_SOLO_LEFT_REAR, nullptr, &COrmalinDlg::OnSolo, SlotLeftSurround},
    {N::Clicked, IDC_SOLO_RIGHT_REAR, nullptr, &COrmalinDlg::OnSolo, SlotRightSurround},
    {N::Clicked, IDC_SOLO_CENTER, nullptr, &COrmalinDlg::OnSolo, SlotCenter},
    {N::Clicked, IDC_SOLO_SUB_BASS, nullptr, &COrmalinDlg::OnSolo, SlotLfe},
    {N::Clicked, IDC_DESTINATION_MODE, &COrmalinDlg::OnDestinationMode, nullptr, SlotDestination},
    {N::Clicked, IDC_SOURCE_MODE, &COrmalinDlg::OnSourceMode, nullptr, SlotDestination},
    {N::Clicked, IDC_SET_START_FROM_PLAY, &COrmalinDlg::OnSetStartFromPlay, nullptr, SlotDestination},
    {N::Clicked, IDC_SET_END_FROM_PLAY, &COrmalinDlg::OnSetEndFromPlay, nullptr, SlotDestination},
    {N::Clicked, IDC_RESET_START, &COrmalinDlg::OnResetStart, nullptr, SlotDestination},
    {N::Clicked, IDC_RESET_END, &COrmalinDlg::OnResetEnd, nullptr, SlotDestination},
    {N::Update, IDC_START_TIME, &COrmalinDlg::OnStartTimeUpdate, nullptr, SlotDestination},
    {N::Update, IDC_END_TIME, &COrmalinDlg::OnEndTimeUpdate, nullptr, SlotDestination},
    {N::Clicked, IDC_ENCODE, &COrmalinDlg::OnStartEncode, nullptr, SlotDestination},
    {N::Clicked, IDC_STOP_ENCODE, &COrmalinDlg::OnStopEncode, nullptr, SlotDestination},
}};

// The four calls at the end depend on their order. The transport buttons must exist before
// CreateTemplateControls raises them, the members are looked up among the controls both steps have
// registered, and the message map connects to those same controls.
COrmalinDlg::COrmalinDlg(Profile& profile, QWidget* parent) : QWidget(parent), m_settings(profile)
{
    // The rest of the form reaches its readers through these pointers. They point into the form
    // itself, so they are valid exactly as long as it is.
    for (size_t k = 0; k < m_pWave.size(); ++k)
        m_pWave[k] = &m_wave[k];
    m_fontTime = TimeFieldFont();
    // The paint covers every pixel: nothing is erased before it.
    setAttribute(Qt::WA_OpaquePaintEvent);
    setFont(DialogFont(kOrmalinForm.fontFace, kOrmalinForm.fontPoints));
    // A click on a bare part of the form gives it the focus, and so takes the focus out of a time
    // field.
    setFocusPolicy(Qt::ClickFocus);
    // A first size from the template, in dialog units turned into pixels, with the border on both
    // sides. OnInitialUpdate replaces it with a fixed size measured from the Playback box.
    resize(DluToPixelsX(kOrmalinForm.cx) + 2 * kBorder, DluToPixelsY(kOrmalinForm.cy) + 2 * kBorder);
    OnCreate();
    CreateTemplateControls();
    DoDataExchange();
    ConnectMessageMap();
}

COrmalinDlg::~COrmalinDlg()
{
    // The player's callback thread mixes from the readers while a preview
    // plays: the devices stop (after a refill in progress) before they go.
    StopPlayer();
    // No tick may run into a form being destroyed. The worker reads the
    // readers and m_settings until it ends: ask it to stop and wait, still
    // dispatching what it may be waiting for (a message box it shows
    // through this thread).
    for (auto& [id, timer] : m_timers)
        killTimer(timer);
    // With the map empty, a KillTimer call made while the worker is ending finds nothing and
    // cannot kill the same Qt timer id twice.
    m_timers.clear();
    // The application's destructor has already called this when it closes the form, so it must
    // also work when no worker is left.
    EndEncodeWorker();
    m_pEncodeThread.reset();
}

// Creates the transport buttons and loads the form's pictures. It runs from the constructor,
// before any template control exists, so nothing here may look one up.
int COrmalinDlg::OnCreate()
{
    // The transport buttons come first, before the template's controls; the
    // initial update gives them their place.
    for (const TransportButton& transport : kTransportButtons) {
        auto* button = new CBitmapButton(this);
        SetControlId(button, transport.id);
        button->setAccessibleName(transport.caption);
        // An empty rectangle keeps the button out of sight, though it is shown, until
        // PlaceTransportButtons gives it a real one.
        button->setGeometry(0, 0, 0, 0);
        button->LoadBitmaps(transport.caption);
        button->setEnabled(true);
        button->show();
        // The button is registered under its id as well as in its member, so the message map and
        // the tooltips find it just as they find a template control.
        m_controls[transport.id] = button;
        this->*transport.member = button;
    }
    m_bmpAudible = LoadBitmapResource(IDB_AUDIBLE);
    m_bmpSilent = LoadBitmapResource(IDB_SILENT);
    m_bmpSoloAudible = LoadBitmapResource(IDB_SOLO_AUDIBLE);
    m_bmpSoloUp = LoadBitmapResource(IDB_SOLO_UP);
    m_bmpSoloDown = LoadBitmapResource(IDB_SOLO_DOWN);
    m_bmpClear = LoadBitmapResource(IDB_CLEAR);
    m_bmpBackground = LoadBitmapResource(IDB_BACKGROUND);
    m_bmBackground = m_bmpBackground.size();
    // Without a background picture m_dcMem stays a null pixmap and m_bmBackground an empty size.
    if (!m_bmpBackground.isNull())
        m_dcMem = QPixmap::fromImage(m_bmpBackground);
    // The palette is needed only for the call; it is dropped when the function returns.
    std::optional<std::vector<PaletteEntry>> palette;
    m_bmpLogo = LoadDibWithPalette(IDB_LOGO, palette);
    m_bmpPanel = LoadBitmapResource(IDB_PANEL);
    m_bmpTitle = LoadBitmapResource(IDB_TITLE);
    return 0;
}

// Builds the controls from the template, colours them, registers them by id and settles which lies
// above which. It needs the transport buttons of OnCreate, because it filters their events and
// raises them at the end.
void COrmalinDlg::CreateTemplateControls()
{
    BuiltControls built = BuildControls(kOrmalinForm, this, kClientOrigin);
    for (QWidget* control : built.inOrder) {
        // The form sees the control's events first, which is how eventFilter can show its tooltip.
        control->installEventFilter(this);
        // A read-only edit field is not counted as editable: below it is coloured as static text,
        // like the labels, group boxes and radio buttons. Push buttons and combo boxes fall
        // through to Other.
        const bool editable = qobject_cast<CEdit*>(control) && !static_cast<CEdit*>(control)->isReadOnly();
        const bool staticKind = qobject_cast<QLabel*>(control) || qobject_cast<QGroupBox*>(control) ||
                                qobject_cast<QRadioButton*>(control) ||
                                (qobject_cast<CEdit*>(control) && !editable);
        const CtlColorKind kind = editable ? CtlColorKind::Edit : staticKind ? CtlColorKind::Static : CtlColorKind::Other;
        if (std::optional<CtlColors> colours = OnCtlColor(kind, control)) {
            // Black text while the control is enabled; a disabled one (the
            // Playback switches during a preview) shows the style's
            // disabled text.
            QPalette palette = control->palette();
            // The Disabled group is left out on purpose, since setting it too would make a
            // disabled control look enabled.
            for (QPalette::ColorGroup group : {QPalette::Active, QPalette::Inactive})
                for (QPalette::ColorRole role : {QPalette::Text, QPalette::WindowText, QPalette::ButtonText})
                    palette.setColor(group, role, Qt::black);
            if (colours->background) {
                // Base is the background of entry fields and Window that of most other widgets, so
                // setting both covers either kind of control.
                palette.setColor(QPalette::Base, *colours->background);
                palette.setColor(QPalette::Window, *colours->background);
            }
            control->setPalette(palette);
            control->setAutoFillBackground(false);
        }
    }
    for (const auto& [id, control] : built.byId)
        m_controls[id] = control;
    // The transport buttons are not in built.inOrder, so the loop above has passed them by;
    // without this they would show no tooltips.
    for (const auto& [id, button] : std::map<int, QWidget*>(m_controls))
        if (qobject_cast<CBitmapButton*>(button))
            button->installEventFilter(this);
    // Frames lie beneath what they frame; the transport buttons, created
    // first, stay above the Playback box drawn around them.
    for (QWidget* control : built.inOrder)
        if (qobject_cast<QGroupBox*>(control))
            control->lower();
    // lower() and raise() only change the order among siblings, so this works because the buttons
    // and the group boxes are all children of the form.
    for (const TransportButton& transport : kTransportButtons)
        (this->*transport.member)->raise();
}

namespace {

// The control class is deduced from the member, so the cast always fits the declaration. If the id
// is unknown or belongs to another class, the member becomes null and a debug build stops at the
// assertion.
template <typename Control>
void Bind(Control*& member, QWidget* control)
{
    member = qobject_cast<Control*>(control);
    Q_ASSERT(member);
}

}  // namespace

// Fills the members from the id map; it moves no values between controls and data. It can be
// repeated at will, and both OnInitialUpdate and OnUpdate do so, but CreateTemplateControls must
// have run first.
void COrmalinDlg::DoDataExchange()
{
    Bind(m_btnStopEncode, GetDlgItem(IDC_STOP_ENCODE));
    Bind(m_btnEncode, GetDlgItem(IDC_ENCODE));
    Bind(m_editEndTime, GetDlgItem(IDC_END_TIME));
    Bind(m_editStartTime, GetDlgItem(IDC_START_TIME));
    Bind(m_comboSampleRate, GetDlgItem(IDC_SAMPLE_RATE));
    Bind(m_boxPlayback, GetDlgItem(IDC_PLAYBACK_BOX));
    Bind(m_btnSubBass, GetDlgItem(IDC_SUB_BASS));
    Bind(m_btnCenter, GetDlgItem(IDC_CENTER));
    Bind(m_btnRightRear, GetDlgItem(IDC_RIGHT_REAR));
    Bind(m_btnLeftRear, GetDlgItem(IDC_LEFT_REAR));
    Bind(m_btnRightFront, GetDlgItem(IDC_RIGHT_FRONT));
    Bind(m_btnLeftFront, GetDlgItem(IDC_LEFT_FRONT));
    Bind(m_btnClearSubBass, GetDlgItem(IDC_CLEAR_SUB_BASS));
    Bind(m_btnClearCenter, GetDlgItem(IDC_CLEAR_CENTER));
    Bind(m_btnClearRightRear, GetDlgItem(IDC_CLEAR_RIGHT_REAR));
    Bind(m_btnClearLeftRear, GetDlgItem(IDC_CLEAR_LEFT_REAR));
    Bind(m_btnClearRightFront, GetDlgItem(IDC_CLEAR_RIGHT_FRONT));
    Bind(m_btnClearLeftFront, GetDlgItem(IDC_CLEAR_LEFT_FRONT));
    Bind(m_comboCodingMode, GetDlgItem(IDC_CODING_MODE));
    Bind(m_editDestination, GetDlgItem(IDC_DESTINATION));
    Bind(m_editPlayTime, GetDlgItem(IDC_PLAY_TIME));
    Bind(m_chkSoloLeftFront, GetDlgItem(IDC_SOLO_LEFT_FRONT));
    Bind(m_chkMuteLeftFront, GetDlgItem(IDC_MUTE_LEFT_FRONT));
    Bind(m_chkSoloRightFront, GetDlgItem(IDC_SOLO_RIGHT_FRONT));
    Bind(m_chkMuteRightFront, GetDlgItem(IDC_MUTE_RIGHT_FRONT));
    Bind(m_chkSoloLeftRear, GetDlgItem(IDC_SOLO_LEFT_REAR));
    Bind(m_chkMuteLeftRear, GetDlgItem(IDC_MUTE_LEFT_REAR));
    Bind(m_chkSoloRightRear, GetDlgItem(IDC_SOLO_RIGHT_REAR));
    Bind(m_chkMuteRightRear, GetDlgItem(IDC_MUTE_RIGHT_REAR));
    Bind(m_chkSoloCenter, GetDlgItem(IDC_SOLO_CENTER));
    Bind(m_chkMuteCenter, GetDlgItem(IDC_MUTE_CENTER));
    Bind(m_chkSoloSubBass, GetDlgItem(IDC_SOLO_SUB_BASS));
    Bind(m_chkMuteSubBass, GetDlgItem(IDC_MUTE_SUB_BASS));
    Bind(m_editNameSubBass, GetDlgItem(IDC_NAME_SUB_BASS));
    Bind(m_editNameCenter, GetDlgItem(IDC_NAME_CENTER));
    Bind(m_editNameRightRear, GetDlgItem(IDC_NAME_RIGHT_REAR));
    Bind(m_editNameLeftRear, GetDlgItem(IDC_NAME_LEFT_REAR));
    Bind(m_editNameRightFront, GetDlgItem(IDC_NAME_RIGHT_FRONT));
    Bind(m_editNameLeftFront, GetDlgItem(IDC_NAME_LEFT_FRONT));
}

// Called once, from the constructor. Unlike DoDataExchange it must not be repeated: a second call
// would add a second set of connections and each click would run its handler twice.
void COrmalinDlg::ConnectMessageMap()
{
    for (const MessageMapEntry& entry : kMessageMap) {
        QWidget* control = GetDlgItem(entry.id);
        Q_ASSERT(control);
        switch (entry.code) {
        case Notification::Clicked:
            // The casts in this switch are unchecked, so a row's code must suit its control:
            // Clicked for buttons, SelEndOk for combo boxes, Update for edit fields. clicked comes
            // from the user or click(), not from setChecked().
            connect(static_cast<QAbstractButton*>(control), &QAbstractButton::clicked, this,
                    [this, &entry] { RunMessageMapEntry(entry); });
            break;
        case Notification::SelEndOk:
            // activated is sent when the user picks an entry, even the current one, but not by
            // setCurrentIndex(). The updates below can therefore set the rate without running
            // OnSampleRateSelected.
            connect(static_cast<QComboBox*>(control), &QComboBox::activated, this,
                    [this, &entry] { RunMessageMapEntry(entry); });
            break;
        case Notification::Update:
            connect(static_cast<CEdit*>(control), &CEdit::updated, this, [this, &entry] { RunMessageMapEntry(entry); });
            break;
        }
    }
}

// Relies on the rule of the table that a row without a plain handler has a slot handler.
void COrmalinDlg::RunMessageMapEntry(const MessageMapEntry& entry)
{
    if (entry.handler)
        (this->*entry.handler)();
    else
        (this->*entry.slotHandler)(entry.slot);
}

// The play toggle is the one command handled here; false for all others lets the caller offer the
// command elsewhere.
bool COrmalinDlg::OnCommand(int id)
{
    if (id == ID_PLAY_TOGGLE) {
        OnPlayStopToggle();
        return true;
    }
    return false;
}

// Null for an id that was never registered. Callers that cast the result and use it at once count
// on the id being in the template.
QWidget* COrmalinDlg::GetDlgItem(int id) const
{
    auto found = m_controls.find(id);
    return found == m_controls.end() ? nullptr : found->second;
}

// window() is the topmost ancestor, or the form itself when it has no parent; in that case the
// cast gives null, which callers have to check.
CMainFrame* COrmalinDlg::ParentFrame() const { return qobject_cast<CMainFrame*>(window()); }

// This and the four functions below use the slot as an index into kChannelRows, so the row at
// index k must be the one that describes slot k. The casts are unchecked and rely on the ids in
// the row naming controls of the right class.
QPushButton* COrmalinDlg::ChannelButton(ChannelSlot slot) const
{
    return static_cast<QPushButton*>(GetDlgItem(kChannelRows[slot].channelButton));
}
CImageButton* COrmalinDlg::MuteButton(ChannelSlot slot) const
{
    return static_cast<CImageButton*>(GetDlgItem(kChannelRows[slot].muteButton));
}
CImageButton* COrmalinDlg::SoloButton(ChannelSlot slot) const
{
    return static_cast<CImageButton*>(GetDlgItem(kChannelRows[slot].soloButton));
}
CImageButton* COrmalinDlg::ClearButton(ChannelSlot slot) const
{
    return static_cast<CImageButton*>(GetDlgItem(kChannelRows[slot].clearButton));
}
CEdit* COrmalinDlg::NameField(ChannelSlot slot) const
{
    return static_cast<CEdit*>(GetDlgItem(kChannelRows[slot].nameField));
}

// Brings the form to its starting state from the profile: size and place first, then the time
// fields, coding mode, sample rate, player, and finally the files. The player is optional here,
// but if there is to be one it must already exist, or it misses the devices and the rate set
// below.
void COrmalinDlg::OnInitialUpdate()
{
    // Comes first because the steps below change what a running preview uses: the player's devices
    // and rate, and the channel files.
    ClosePreview();
    DoDataExchange();

    // The form shows everything up to 10 pixels beyond the Playback box, and
    // the frame is sized around it and centred.
    const PixelSize total = FormTotalSize(ToPixelRect(m_boxPlayback->geometry().translated(-kClientOrigin)));
    // The total does not include the border, so one pixel is added on each side: a total of 600 by
    // 400 gives a form of 602 by 402.
    setFixedSize(total.width + 2 * kBorder, total.height + 2 * kBorder);
    SizeFrameToForm(total.width, total.height);
    // Has to follow the layout of the Playback box, whose corner is the origin for the buttons.
    PlaceTransportButtons();

    m_editPlayTime->setFont(m_fontTime);
    m_editPlayTime->SetWindowText(kPlayTimeReset);
    m_editStartTime->setFont(m_fontTime);
    m_editStartTime->setMaxLength(kTimeFieldLimit);
    m_editEndTime->setMaxLength(kTimeFieldLimit);
    m_editStartTime->SetWindowText(kEncodeTimeReset);
    m_editEndTime->setFont(m_fontTime);
    m_editEndTime->SetWindowText(kEncodeTimeReset);

    Profile& profile = m_settings.profile();
    m_comboCodingMode->clear();
    // Starts at 1, so that list index 0 holds mode 1. This is why the selection is set to mode -
    // 1: mode 2 selects index 1.
    for (size_t mode = 1; mode < CodingModeNames.size(); ++mode)
        m_comboCodingMode->addItem(CodingModeNames[mode]);
    int32_t mode = EffectiveCodingMode(ReadOption(profile, Option::AudioCodeMode));
    m_comboCodingMode->setCurrentIndex(mode - 1);
    LabelChannelsForMode(mode);

    m_comboSampleRate->clear();
    for (const char* name : SampleRateNames)
        m_comboSampleRate->addItem(name);
    // The index is clamped because it comes from the profile and is used directly to pick from
    // SampleRateNames.
    const int rateIndex = ClampedSampleRateIndex(ReadOption(profile, Option::SamplingRate));
    m_rateHz = SampleRateNameToHz(SampleRateNames[static_cast<size_t>(rateIndex)]);
    m_comboSampleRate->setCurrentIndex(rateIndex);

    // The player takes the devices chosen in the profile and the form's rate;
    // the Playback switch shows what it plays.
    if (theWavePlayer) {
        theWavePlayer->LoadConfig();
        theWavePlayer->sampleRate = static_cast<uint32_t>(m_rateHz);
    }
    const bool preview = theWavePlayer && theWavePlayer->IsPreview();
    // Without a player the switch stands at the source. setChecked() sends no clicked signal, so
    // the handler of the mode button does not run from here.
    static_cast<QRadioButton*>(GetDlgItem(preview ? IDC_DESTINATION_MODE : IDC_SOURCE_MODE))->setChecked(true);

    m_editDestination->SetWindowText(Qs(StoredDestination(DefaultFolder() + kDefaultDestinationDts)));
    LoadChannelFilesFromProfile();
    ShowStandardImages(true);
    m_playPos = 0;

    // The coding mode comes only from the profile or a settings file: its
    // list stays hidden, and no control keeps the focus.
    m_comboCodingMode->setFocus();
    m_comboCodingMode->hide();
    m_comboCodingMode->setEnabled(false);
    GetDlgItem(IDC_CODING_MODE_LABEL)->hide();
    setFocus();
}

// Any other hint only refreshes the control members. For replaced settings the form is reset from
// m_settings, where OnInitialUpdate reads the options from the profile.
void COrmalinDlg::OnUpdate(long hint)
{
    DoDataExchange();
    if (hint != kHintSettingsReplaced)
        return;
    // The sources are about to be replaced: no preview may read them.
    ClosePreview();
    m_editPlayTime->SetWindowText(kPlayTimeReset);
    m_editStartTime->SetWindowText(kEncodeTimeReset);
    m_editEndTime->SetWindowText(kEncodeTimeReset);

    // A copy, because LabelChannelsForMode takes its argument by reference; the member in
    // m_settings is not touched by the call.
    int32_t mode = m_settings.audioCodeMode;
    LabelChannelsForMode(mode);
    m_comboCodingMode->setCurrentIndex(mode - 1);  // mode 0 leaves no selection

    const int rateIndex = ClampedSampleRateIndex(m_settings.samplingRate);
    m_rateHz = SampleRateNameToHz(SampleRateNames[static_cast<size_t>(rateIndex)]);
    m_comboSampleRate->setCurrentIndex(rateIndex);
    // Only the rate is passed on; the player's devices are not loaded again as they are in
    // OnInitialUpdate.
    if (theWavePlayer)
        theWavePlayer->sampleRate = static_cast<uint32_t>(m_rateHz);

    // The rows cover the channels only, so the destination's reader is closed separately after the
    // loop. The name fields are emptied along with the readers, so that no field names a file that
    // is no longer open.
    for (const ChannelRow& row : kChannelRows) {
        m_pWave[row.slot]->Close();
        NameField(row.slot)->SetWindowText("");
    }
    m_pWave[SlotDestination]->Close();
    m_editDestination->SetWindowText("");
    m_editDestination->SetWindowText(Qs(StoredDestination(DefaultFolder() + kDefaultDestinationWav)));
    ShowStandardImages(false);
}

// OnInitialUpdate passes true to give the Clear buttons their picture. It never changes
// afterwards, so OnUpdate passes false and only Mute and Solo are refreshed.
void COrmalinDlg::ShowStandardImages(bool withClear)
{
    if (withClear)
        for (const ChannelRow& row : kChannelRows)
            ClearButton(row.slot)->SetBitmap(m_bmpClear);
    // Mute and Solo survive New and Open in the readers (a muted channel
    // stays muted when its file changes): the buttons show them as they are,
    // which is audible and unsoloed for the readers of a fresh form.
    RefreshMuteSoloImages();
}

// Takes the size without the border and adds the border itself, arriving at the same size that
// OnInitialUpdate fixed for the form. Does nothing when the form is not inside a main frame.
void COrmalinDlg::SizeFrameToForm(int cx, int cy)
{
    CMainFrame* frame = ParentFrame();
    if (!frame)
        return;
    frame->FitClientTo(this, cx + 2 * kBorder, cy + 2 * kBorder);
    CentreFrame();
    // Before the frame is first shown its decorations are not known: the
    // size it was centred with is the client's alone.
    m_centreWhenDecorated = !frame->isVisible();
    // While the frame is hidden the form watches its events, and eventFilter centres it again once
    // the decorations are there. A frame already visible was centred with its full size just now
    // and needs no watching.
    if (m_centreWhenDecorated)
        frame->installEventFilter(this);
    else
        frame->removeEventFilter(this);
}

// Centres on the whole screen, including any part a desktop panel takes up. frameGeometry() counts
// the decorations if they are known, and for a top-level window move() places the outer corner, so
// the two agree.
void COrmalinDlg::CentreFrame()
{
    CMainFrame* frame = ParentFrame();
    const QScreen* screen = frame ? frame->screen() : nullptr;
    if (!screen)
        return;
    const QSize screenSize = screen->geometry().size();
    const QSize frameSize = frame->frameGeometry().size();
    const PixelPoint position =
        CenteredFramePosition({screenSize.width(), screenSize.height()}, {frameSize.width(), frameSize.height()});
    frame->move(position.x, position.y);
    frame->update();
}

void COrmalinDlg::PlaceTransportButtons()
{
    const QPoint box = m_boxPlayback->geometry().topLeft();
    // The index decides the place, so changing the order of kTransportButtons also moves the
    // buttons on the form.
    for (size_t k = 0; k < kTransportButtons.size(); ++k) {
        const PixelPoint origin = TransportButtonOrigin(static_cast<int>(k), {box.x(), box.y()});
        CBitmapButton* button = this->*kTransportButtons[k].member;
        button->setGeometry(origin.x, origin.y, kTransportButtonSize.width, kTransportButtonSize.height);
        button->update();
    }
}

// A channel with a caption for this mode is enabled under that caption; one without is disabled
// and left blank. The Solo buttons are looked at in a second pass, when every row already has its
// new state.
void COrmalinDlg::LabelChannelsForMode(int32_t& mode)
{
    const auto captions = ChannelCaptionsForMode(mode);
    for (const ChannelRow& row : kChannelRows) {
        if (captions[row.slot])
            EnableChannel(row.slot, *captions[row.slot]);
        else
            DisableChannel(row.slot);
    }
    // A Solo left checked on a row the mode disables would keep every other
    // channel silent, in the preview and the encode, with no button to
    // release it: it is released as a click would release it.
    for (const ChannelRow& row : kChannelRows) {
        if (captions[row.slot] || !SoloButton(row.slot)->isChecked())
            continue;
        // setChecked() does not send clicked, so OnSolo is called by hand. The button is released
        // first so that OnSolo finds it in the state a click would have left.
        SoloButton(row.slot)->setChecked(false);
        OnSolo(row.slot);
    }
}

// Only ever enables: a channel the mode does not use keeps the state it has. Caption, Mute, Solo
// and the reader's enabled flag are not touched, and the Clear buttons are included, which
// EnableChannel leaves alone.
void COrmalinDlg::EnableChannelsForMode()
{
    const std::array<bool, 6> enabled = ChannelsEnabledAfterRun(ReadOption(m_settings.profile(), Option::AudioCodeMode));
    for (const ChannelRow& row : kChannelRows) {
        if (!enabled[row.slot])
            continue;
        ChannelButton(row.slot)->setEnabled(true);
        ClearButton(row.slot)->setEnabled(true);
    }
}

void COrmalinDlg::EnableChannel(ChannelSlot slot, std::string_view caption)
{
    QPushButton* button = ChannelButton(slot);
    button->setEnabled(true);
    button->setText(QString::fromUtf8(caption.data(), static_cast<qsizetype>(caption.size())));
    MuteButton(slot)->setEnabled(true);
    SoloButton(slot)->setEnabled(true);
    // The reader carries the flag too, so that code working on the readers can tell which channels
    // are in use without asking the buttons.
    m_pWave[slot]->enabled = 1;
}

void COrmalinDlg::DisableChannel(ChannelSlot slot)
{
    QPushButton* button = ChannelButton(slot);
    button->setEnabled(false);
    button->setText("");
    MuteButton(slot)->setEnabled(false);
    SoloButton(slot)->setEnabled(false);
    // The file stays open and Mute and Solo keep their state; a Solo still checked is released
    // afterwards by LabelChannelsForMode.
    m_pWave[slot]->enabled = 0;
}

// A control's tooltip is the string resource with the same number as its id. A control without an
// id, or an id without a string, has no tooltip.
std::optional<QString> COrmalinDlg::OnToolTipNeedText(const QWidget* tool) const
{
    const int id = ControlId(tool);
    if (id == 0)
        return std::nullopt;
    const std::optional<std::string_view> text = LoadString(id);
    if (!text)
        return std::nullopt;
    return QString::fromUtf8(text->data(), static_cast<qsizetype>(text->size()));
}

// Starts a timer under the form's own id, which m_timers maps to the id Qt hands out. On failure
// it returns false and the id has no timer, not even the one it had before.
bool COrmalinDlg::SetTimer(int id, int milliseconds)
{
    // Keeps to one timer for each id. Otherwise the new entry would overwrite the old Qt id, and
    // the old timer would run on with no way to stop it by id.
    KillTimer(id);
    const int timer = startTimer(milliseconds);
    if (timer == 0)
        return false;
    m_timers[id] = timer;
    return true;
}

// Does nothing for an id that has no timer, so callers need not check first.
void COrmalinDlg::KillTimer(int id)
{
    auto found = m_timers.find(id);
    if (found == m_timers.end())
        return;
    killTimer(found->second);
    m_timers.erase(found);
}

void COrmalinDlg::timerEvent(QTimerEvent* event)
{
    for (const auto& [id, timer] : m_timers) {
        if (timer == event->timerId()) {
            OnTimer(id);
            // Leaves the loop at once: OnTimer may start or stop timers, which changes the map
            // being walked.
            return;
        }
    }
    QWidget::timerEvent(event);
}

// Serves two kinds of watched object: the main frame, while it waits to be centred with its
// decorations, and the controls, for their tooltips.
bool COrmalinDlg::eventFilter(QObject* watched, QEvent* event)
{
    if (CMainFrame* frame = ParentFrame(); frame && watched == frame) {
        // The window manager has put its frame round the window (it moved
        // the window into it): the decorations are known now.
        if (m_centreWhenDecorated && (event->type() == QEvent::Move || event->type() == QEvent::Resize) &&
            frame->frameGeometry().size() != frame->size()) {
            // Flag and filter are cleared before centring, because CentreFrame moves the frame and
            // the resulting Move event would otherwise come back in here.
            m_centreWhenDecorated = false;
            frame->removeEventFilter(this);
            CentreFrame();
        }
        // The frame's events are only observed and still reach it.
        return QWidget::eventFilter(watched, event);
    }
    if (event->type() == QEvent::ToolTip) {
        auto* control = qobject_cast<QWidget*>(watched);
        auto* help = static_cast<QHelpEvent*>(event);
        if (std::optional<QString> text = OnToolTipNeedText(control))
            QToolTip::showText(help->globalPos(), *text, control);
        else
            QToolTip::hideText();
        // The event ends here whether or not there was a text, so the control does not handle the
        // tooltip a second time.
        return true;
    }
    return QWidget::eventFilter(watched, event);
}
