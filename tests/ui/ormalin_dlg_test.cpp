/*
 * Checks the main form as the application shows it: the channel rows per coding mode, the start
 * from the profile, the reset after replaced settings, the link to the player, tooltips, geometry
 * and tab order. A UiTest case writes what it wants stored into pendingProfile before Start(),
 * then drives form() and compares the widgets, the profile, the message boxes and theWavePlayer.
 * Cases that loop over stored values call TearDown() themselves so that each value gets a start of
 * its own. The layout tests share one table of captions and one checking function.
 */
#include "app/channel_layout.h"
#include "app/form_geometry.h"
#include "app/profile_keys.h"
#include "app/ui/dialog_builder.h"
#include "audio/wave_player.h"
#include "res/resource_ids.h"
#include "res/templates.h"
#include "tests/ui/ui_fixture.h"

#include <QComboBox>
#include <QGroupBox>
#include <QLabel>
#include <QPushButton>
#include <QRadioButton>
#include <QScreen>
#include <QTest>

#include <optional>

using namespace Res;

namespace {

// Captions of the channel buttons in slot order (Left Front, Right Front,
// Left Rear, Right Rear, Center, Sub Bass); empty: disabled.
struct LayoutCase {
    // The mode handed to LabelChannelsForMode.
    int32_t mode;
    // What that call leaves in its argument: 8 comes back as 7, the others unchanged.
    int32_t laidOutAs;
    std::array<const char*, 6> captions;
};

// Ordered by mode without a gap, because other tests index the table by mode: kLayouts[4] must be
// mode 4. In modes 4 and 5 the single surround channel uses the Left Rear slot and Right Rear
// stays off.
const LayoutCase kLayouts[] = {
    {0, 0, {"Left Front...", "Right Front...", "", "", "", ""}},
    {1, 1, {"", "", "", "", "Center...", ""}},
    {2, 2, {"Left Front...", "Right Front...", "", "", "", ""}},
    {3, 3, {"Left Front...", "Right Front...", "", "", "Center...", "SubBass LFE..."}},
    {4, 4, {"Left Front...", "Right Front...", "Surround...", "", "", "SubBass LFE..."}},
    {5, 5, {"Left Front...", "Right Front...", "Surround...", "", "Center...", "SubBass LFE..."}},
    {6, 6, {"Left Front...", "Right Front...", "Left Surr...", "Right Surr...", "", "SubBass LFE..."}},
    {7, 7, {"Left Front...", "Right Front...", "Left Surr...", "Right Surr...", "Center...", "SubBass LFE..."}},
    {8, 7, {"Left Front...", "Right Front...", "Left Surr...", "Right Surr...", "Center...", "SubBass LFE..."}},
};

// Finds a control by its resource id and records a failure with that id if there is none. It uses
// EXPECT because a fatal ASSERT works only in functions that return void.
QWidget* Control(COrmalinDlg& form, int id)
{
    QWidget* control = form.GetDlgItem(id);
    EXPECT_NE(control, nullptr) << id;
    return control;
}

// Checks the button, Mute, Solo and wave of each row against one set of captions. The text in
// where names the case in a failure message, since several cases share this function.
void ExpectLayout(COrmalinDlg& form, const std::array<const char*, 6>& captions, const std::string& where)
{
    for (const ChannelRow& row : kChannelRows) {
        // The caption alone decides the state: an empty string means a row that is off. The array
        // is indexed by row.slot, so the order of kChannelRows does not matter.
        const bool on = captions[row.slot][0] != '\0';
        auto* button = static_cast<QPushButton*>(Control(form, row.channelButton));
        EXPECT_EQ(button->text().toStdString(), captions[row.slot]) << where << " slot " << row.slot;
        EXPECT_EQ(button->isEnabled(), on) << where << " slot " << row.slot;
        EXPECT_EQ(Control(form, row.muteButton)->isEnabled(), on) << where << " slot " << row.slot;
        EXPECT_EQ(Control(form, row.soloButton)->isEnabled(), on) << where << " slot " << row.slot;
        // The wave's flag is compared as a number, 1 or 0, and has to agree with the buttons of
        // its row.
        EXPECT_EQ(form.m_pWave[row.slot]->enabled, on ? 1 : 0) << where << " slot " << row.slot;
        // The layout never touches the Clear buttons.
        EXPECT_TRUE(Control(form, row.clearButton)->isEnabled()) << where << " slot " << row.slot;
    }
}

}  // namespace

// One form goes through all modes in turn, so each layout must also undo the one before: mode 1
// switches off the two front rows that mode 0 had on, and mode 2 switches them on again.
TEST_F(UiTest, ChannelRowsFollowTheCodingMode)
{
    Start();
    for (const LayoutCase& layout : kLayouts) {
        // A copy, because the call writes the mode it really used back into its argument and the
        // table is const.
        int32_t mode = layout.mode;
        form().LabelChannelsForMode(mode);
        EXPECT_EQ(mode, layout.laidOutAs);
        ExpectLayout(form(), layout.captions, "mode " + std::to_string(layout.mode));
    }
}

// Unlike a direct call of LabelChannelsForMode, which accepts 0 as a mode of its own, the start
// turns a stored 0 into 7.
TEST_F(UiTest, InitialUpdateLaysOutStoredModesOutsideOneToSevenAsSeven)
{
    // Stored mode: what the initial update lays out and selects in the hidden list.
    const struct {
        // Here -1 means that nothing is written, so that case covers a profile without the entry.
        int32_t stored;
        int32_t laidOut;
    } kCases[] = {{-1, 7}, {0, 7}, {4, 4}, {7, 7}, {8, 7}, {100, 7}};
    for (const auto& entry : kCases) {
        NewProfile();
        if (entry.stored != -1)
            WriteOption(*pendingProfile, Option::AudioCodeMode, entry.stored);
        Start();
        const LayoutCase& expected = kLayouts[entry.laidOut];
        ExpectLayout(form(), expected.captions, "stored " + std::to_string(entry.stored));
        // The list begins with mode 1, so its index is the mode less one: stored 4 selects entry
        // 3, stored 100 is laid out as 7 and selects entry 6.
        EXPECT_EQ(form().m_comboCodingMode->currentIndex(), entry.laidOut - 1);
        EXPECT_FALSE(form().m_comboCodingMode->isVisible());
        EXPECT_FALSE(form().m_comboCodingMode->isEnabled());
        EXPECT_FALSE(Control(form(), IDC_CODING_MODE_LABEL)->isVisible());
        // The profile keeps what it held.
        EXPECT_EQ(profile().Contains(kOptionsSection, Option::AudioCodeMode.name), entry.stored != -1);
        if (entry.stored != -1) {
            EXPECT_EQ(ReadOption(profile(), Option::AudioCodeMode), entry.stored);
        }
        // Ends the application so that the next case can start with another profile. GoogleTest
        // calls TearDown again after the test body, so it has to bear a second call.
        TearDown();
    }
}

// The fallback applies to the form and the player only; the profile still holds the odd value,
// such as 2 or -3, afterwards.
TEST_F(UiTest, InitialUpdateCountsASampleRateOutsideTheListAs48kHz)
{
    const struct {
        int32_t stored;
        int index;
        int32_t rateHz;
    } kCases[] = {{0, 0, 48000}, {1, 1, 44100}, {2, 0, 48000}, {-3, 0, 48000}};
    for (const auto& entry : kCases) {
        NewProfile();
        WriteOption(*pendingProfile, Option::SamplingRate, entry.stored);
        Start();
        EXPECT_EQ(form().m_comboSampleRate->currentIndex(), entry.index) << entry.stored;
        EXPECT_EQ(form().m_comboSampleRate->count(), 2);
        EXPECT_EQ(form().m_rateHz, entry.rateHz) << entry.stored;
        // Fatal, because the next check dereferences the player.
        ASSERT_NE(theWavePlayer, nullptr);
        EXPECT_EQ(theWavePlayer->sampleRate, static_cast<uint32_t>(entry.rateHz)) << entry.stored;
        EXPECT_EQ(ReadOption(profile(), Option::SamplingRate), entry.stored);
        TearDown();
    }
}

TEST_F(UiTest, InitialUpdateSetsTheFieldsAndSourceMode)
{
    Start();
    EXPECT_EQ(form().m_editPlayTime->text(), "00:00:00");
    EXPECT_EQ(form().m_editStartTime->text(), "00:00:00.00");
    EXPECT_EQ(form().m_editEndTime->text(), "00:00:00.00");
    // One character more than "00:00:00.00", which has 11.
    EXPECT_EQ(form().m_editStartTime->maxLength(), 12);
    EXPECT_EQ(form().m_editEndTime->maxLength(), 12);
    EXPECT_EQ(form().m_editStartTime->font(), form().m_fontTime);
    EXPECT_TRUE(static_cast<QRadioButton*>(Control(form(), IDC_SOURCE_MODE))->isChecked());
    // No "WAVEFILE7": the second read, without a default, leaves it empty.
    EXPECT_EQ(form().m_editDestination->text(), "");
    EXPECT_EQ(form().m_playPos, 0u);
    // The coding mode list is hidden, so it must not hold the keyboard focus after the start.
    EXPECT_FALSE(form().m_comboCodingMode->hasFocus());
}

TEST_F(UiTest, InitialUpdateReloadsTheSourcesOfThePreviousRun)
{
    const std::string center = MonoWav("mix C.wav");
    const std::string stereo = dir.file("stereo.wav");
    // The file has the form's own 48 kHz, so its two channels are the only reason to refuse it and
    // just one message is expected.
    WritePcmWav(stereo, 48000, 16, 2, std::vector<int32_t>(200, 0));
    NewProfile();
    WriteOption(*pendingProfile, Option::WaveFile[SlotCenter], center);
    WriteOption(*pendingProfile, Option::WaveFile[SlotLeftFront], stereo);
    WriteOption(*pendingProfile, Option::WaveFile[kDestinationSlot], "/out/film.dts");
    Start();
    EXPECT_TRUE(form().m_pWave[SlotCenter]->loaded);
    EXPECT_EQ(form().m_editNameCenter->text(), "mix C.wav");
    // A source that does not load leaves the profile.
    EXPECT_FALSE(form().m_pWave[SlotLeftFront]->loaded);
    // The entry is removed as well, so the refused path is no longer stored for a later start.
    EXPECT_FALSE(profile().Contains(kOptionsSection, Option::WaveFile[SlotLeftFront].name));
    // Comparing the whole list also shows that the mono source and the destination raised no
    // message.
    EXPECT_EQ(BoxTexts(), std::vector<std::string>{"Only mono input files may be specified."});
    EXPECT_EQ(form().m_editDestination->text(), "/out/film.dts");
}

TEST_F(UiTest, HintOneLaysOutTheSettingsModeAndEmptiesTheFiles)
{
    const std::string center = MonoWav("mix C.wav");
    NewProfile();
    WriteOption(*pendingProfile, Option::WaveFile[SlotCenter], center);
    Start();
    // Must hold first, or the later check that the hint unloads the file would prove nothing.
    ASSERT_TRUE(form().m_pWave[SlotCenter]->loaded);
    form().m_editPlayTime->setText("00:01:07");
    // Neither value is in its list. They are set in m_settings and not in the profile, which shows
    // that this hint lays out the settings in memory.
    form().m_settings.audioCodeMode = 0;
    form().m_settings.samplingRate = 5;
    // Without a stored destination the hint has to fill in the default name, while the start
    // leaves the field empty.
    RemoveOption(profile(), Option::WaveFile[kDestinationSlot]);
    form().OnUpdate(kHintSettingsReplaced);

    ExpectLayout(form(), kLayouts[0].captions, "hint 1, mode 0");
    // Mode 0 is kept here and not turned into 7; less one it gives -1, which in a QComboBox means
    // no selection.
    EXPECT_EQ(form().m_comboCodingMode->currentIndex(), -1);
    EXPECT_EQ(form().m_rateHz, 48000);
    EXPECT_EQ(form().m_comboSampleRate->currentIndex(), 0);
    EXPECT_EQ(form().m_editPlayTime->text(), "00:00:00");
    EXPECT_FALSE(form().m_pWave[SlotCenter]->loaded);
    EXPECT_EQ(form().m_editNameCenter->text(), "");
    EXPECT_EQ(form().m_editDestination->text().toStdString(), DefaultFolder() + "DTS Output.wav");

    // Any other hint only refreshes the bindings.
    form().m_editPlayTime->setText("00:00:05");
    // Had the reset run again, the play time would be back at "00:00:00".
    form().OnUpdate(0);
    EXPECT_EQ(form().m_editPlayTime->text(), "00:00:05");
}

// The player lives from before the first initial update, which gives it the
// stored devices and the form's rate, until the application ends; it stores
// its playback width while the profile still exists.
TEST_F(UiTest, ThePlayerLivesWithTheApplicationAndFollowsTheFormsRate)
{
    // No player may be left over from a test that ran before.
    EXPECT_EQ(theWavePlayer, nullptr);
    NewProfile();
    // "DEVICE2" is a source device, and "DEVICE4", the preview device, stays unset. This one entry
    // is therefore enough for HasSourceDevice and leaves HasPreviewDevice false.
    pendingProfile->SetString(kOptionsSection, "DEVICE2", "Card B");
    pendingProfile->SetInt(kOptionsSection, "BITLENGTH", 32);
    Start();
    ASSERT_NE(theWavePlayer, nullptr);
    EXPECT_TRUE(theWavePlayer->HasSourceDevice());
    EXPECT_FALSE(theWavePlayer->HasPreviewDevice());
    EXPECT_EQ(theWavePlayer->BitLength(), 32);
    EXPECT_EQ(theWavePlayer->sampleRate, 48000u);

    form().m_settings.samplingRate = 1;
    form().OnUpdate(kHintSettingsReplaced);
    EXPECT_EQ(theWavePlayer->sampleRate, 44100u);

    // Differs on purpose from the 32 that the player holds: if the player did not store its width
    // at the end, the file would say 8.
    profile().SetInt(kOptionsSection, "BITLENGTH", 8);
    TearDown();
    EXPECT_EQ(theWavePlayer, nullptr);
    // Reads the file through a new profile object, since the running one is gone. The default 0
    // keeps a missing entry from passing as 32.
    EXPECT_EQ(CreateIniFileProfile(profilePath)->GetInt(kOptionsSection, "BITLENGTH", 0), 32);
}

// This rule differs from the layout table: Sub Bass comes back in every mode, even in 1 and 2
// where the layout has it off, and the Clear buttons follow their channel.
TEST_F(UiTest, AfterARunTheStoredModesChannelsAreEnabledAgain)
{
    // Stored "AUDIO CODE MODE" and the channel (and Clear) buttons enabled
    // again, in slot order; outside 1 to 7 counts as 7.
    const struct {
        int32_t stored;
        std::array<bool, 6> enabled;
    } kCases[] = {
        {0, {true, true, true, true, true, true}},
        {1, {false, false, false, false, true, true}},
        {2, {true, true, false, false, false, true}},
        {3, {true, true, false, false, true, true}},
        {4, {true, true, true, false, false, true}},
        {5, {true, true, true, false, true, true}},
        {6, {true, true, true, true, false, true}},
        {7, {true, true, true, true, true, true}},
        {9, {true, true, true, true, true, true}},
        {-2, {true, true, true, true, true, true}},
    };
    Start();
    for (const auto& entry : kCases) {
        // Both buttons are switched off before each case; otherwise those enabled by the previous
        // mode would hide a channel that the call failed to enable or wrongly left out.
        for (const ChannelRow& row : kChannelRows) {
            Control(form(), row.channelButton)->setEnabled(false);
            Control(form(), row.clearButton)->setEnabled(false);
        }
        // Written after the start and without an update of the form, so EnableChannelsForMode must
        // read the profile at the moment of the call.
        WriteOption(profile(), Option::AudioCodeMode, entry.stored);
        form().EnableChannelsForMode();
        for (const ChannelRow& row : kChannelRows) {
            EXPECT_EQ(Control(form(), row.channelButton)->isEnabled(), entry.enabled[row.slot])
                << "mode " << entry.stored << " slot " << row.slot;
            EXPECT_EQ(Control(form(), row.clearButton)->isEnabled(), entry.enabled[row.slot])
                << "mode " << entry.stored << " slot " << row.slot;
        }
    }
}

TEST_F(UiTest, TooltipsComeFromTheStringTableByControlId)
{
    Start();
    const struct {
        int id;
        // Empty for controls that must show no tip at all, which is not the same as an empty text.
        std::optional<QString> text;
    } kTips[] = {
        {IDC_DESTINATION_BROWSE, "Browse files"}, {IDC_REWIND, "Rewind"},
        {IDC_FAST_FORWARD, "Fast Forward"},       {IDC_STOP, "Stop"},
        {IDC_PLAY, "Play"},                       {IDC_HOME, "Home"},
        {IDC_CLEAR_SUB_BASS, "Clear file"},       {IDC_CLEAR_LEFT_FRONT, "Clear file"},
        {IDC_MUTE_RIGHT_REAR, "Mute"},            {IDC_SOLO_CENTER, "Solo"},
        {IDC_ENCODE, "Start Encode"},             {IDC_STOP_ENCODE, "Stop Encode"},
        {IDC_SET_START_FROM_PLAY, "Set Start Time to current Play Time"},
        {IDC_SET_END_FROM_PLAY, "Set End Time to current Play Time"},
        {IDC_RESET_START, "Reset Start Time to 0"},
        {IDC_RESET_END, "Reset End Time to length "},
        {IDC_LEFT_FRONT, std::nullopt},           {IDC_SUB_BASS, std::nullopt},
        {IDC_NAME_LEFT_FRONT, std::nullopt},      {IDC_DESTINATION, std::nullopt},
        {IDC_SAMPLE_RATE, std::nullopt},          {IDC_SOURCE_MODE, std::nullopt},
    };
    // The texts are compared exactly, including the blank at the end of "Reset End Time to length
    // ".
    for (const auto& tip : kTips)
        EXPECT_EQ(form().OnToolTipNeedText(Control(form(), tip.id)), tip.text) << tip.id;
    // No widget gives no tip.
    EXPECT_EQ(form().OnToolTipNeedText(nullptr), std::nullopt);
}

TEST_F(UiTest, FormIsSizedFromThePlaybackBoxWithTheTransportButtonsInside)
{
    Start();
    // Box 177, 159, 146 x 51 dialog units: 266, 258 to 485, 341 in pixels.
    const QRect box = form().m_boxPlayback->geometry().translated(-1, -1);
    // A QRect built from two points includes the second one, so 484, 340 stands for the outer edge
    // 485, 341. Across: 177 * 6 / 4 = 265.5, rounded to 266, plus a width of 219. Down: 159 * 13 /
    // 8 = 258.375, rounded to 258, plus a height of 83.
    EXPECT_EQ(box, QRect(QPoint(266, 258), QPoint(484, 340)));
    // Ten pixels beyond the box to the right and below, and one pixel of border on each side; the
    // same border is why the box was moved by -1 above.
    EXPECT_EQ(form().size(), QSize(485 + 10 + 2, 341 + 10 + 2));
    EXPECT_EQ(frame().centralWidget(), &form());
    EXPECT_EQ(frame().width(), form().width());
    // The whole frame sits in the middle of the screen.
    const QSize screen = frame().screen()->geometry().size();
    // Includes the title bar and borders of the window, which width() and size() leave out.
    const QRect outer = frame().frameGeometry();
    EXPECT_EQ((PixelPoint{outer.x(), outer.y()}),
              CenteredFramePosition({screen.width(), screen.height()}, {outer.width(), outer.height()}));
    const std::array<CBitmapButton*, 5> transport = {form().m_btnHome, form().m_btnRewind, form().m_btnFastForward,
                                                    form().m_btnStop, form().m_btnPlay};
    for (size_t k = 0; k < transport.size(); ++k) {
        // Buttons 40 wide at steps of 42, so two pixels lie between them; the added 1 puts the
        // border back. The first starts at 266 + 1 + 4 = 271 and the fifth at 271 + 168 = 439,
        // ending at 479 within the box.
        const QRect expected(box.left() + 1 + 4 + 42 * static_cast<int>(k), box.top() + 1 + 23, 40, 20);
        EXPECT_EQ(transport[k]->geometry(), expected) << k;
        EXPECT_TRUE(form().m_boxPlayback->geometry().contains(transport[k]->geometry())) << k;
        EXPECT_FALSE(transport[k]->image(CBitmapButton::Up).isNull()) << k;
    }
}

// Tab goes from control to control in template order: the tab stops only,
// which the six source names are not, and round to the first again.
TEST_F(UiTest, TabVisitsTheTabStopsInTemplateOrderPastTheSourceNames)
{
    // With nothing stored the form is laid out in mode 7, which enables all six rows. In a smaller
    // mode the disabled buttons would drop out of the chain.
    Start();
    // Keyboard focus, and with it focusWidget(), needs an active window.
    frame().activateWindow();
    const std::vector<int> kChain = {
        IDC_SAMPLE_RATE,       IDC_MUTE_LEFT_FRONT,   IDC_SOLO_LEFT_FRONT,     IDC_MUTE_RIGHT_FRONT,
        IDC_SOLO_RIGHT_FRONT,  IDC_MUTE_LEFT_REAR,    IDC_SOLO_LEFT_REAR,      IDC_MUTE_RIGHT_REAR,
        IDC_SOLO_RIGHT_REAR,   IDC_MUTE_CENTER,       IDC_SOLO_CENTER,         IDC_MUTE_SUB_BASS,
        IDC_SOLO_SUB_BASS,     IDC_CLEAR_LEFT_FRONT,  IDC_ENCODE,              IDC_CLEAR_RIGHT_FRONT,
        IDC_CLEAR_LEFT_REAR,   IDC_CLEAR_RIGHT_REAR,  IDC_CLEAR_CENTER,        IDC_CLEAR_SUB_BASS,
        IDC_STOP_ENCODE,       IDC_START_TIME,        IDC_END_TIME,            IDC_SET_START_FROM_PLAY,
        IDC_SET_END_FROM_PLAY, IDC_RESET_START,       IDC_RESET_END,           IDC_DESTINATION,
        IDC_PLAY_TIME,         IDC_LEFT_FRONT,        IDC_DESTINATION_BROWSE,  IDC_RIGHT_FRONT,
        IDC_LEFT_REAR,         IDC_RIGHT_REAR,        IDC_CENTER,              IDC_SUB_BASS,
    };
    Control(form(), kChain.front())->setFocus();
    std::vector<int> visited;
    // One round more than the chain is long: 36 controls give 37 visits, the last of which must be
    // the first control again.
    for (size_t k = 0; k <= kChain.size(); ++k) {
        visited.push_back(ControlId(QApplication::focusWidget()));
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
    }
    std::vector<int> expected = kChain;
    expected.push_back(kChain.front());
    EXPECT_EQ(visited, expected);
}

TEST(FormGeometryTest, FrameIsCentredAndMayStartOffAScreenSmallerThanItself)
{
    // Half of the space left over, without the fraction: (1920 - 501) / 2 = 709.5 gives 709.
    EXPECT_EQ(CenteredFramePosition({1920, 1080}, {501, 400}), (PixelPoint{709, 340}));
    // Negative halves are cut towards zero: (400 - 501) / 2 = -50.5 gives -50, and (300 - 395) / 2
    // = -47.5 gives -47.
    EXPECT_EQ(CenteredFramePosition({400, 300}, {501, 395}), (PixelPoint{-50, -47}));
    EXPECT_EQ(FormTotalSize({266, 258, 485, 341}), (PixelSize{495, 351}));
}

TEST(FormGeometryTest, DialogUnitsBecomePixelsWithBaseUnitsSixByThirteen)
{
    // x * 6 / 4 and y * 13 / 8, halves rounded away from zero.
    EXPECT_EQ(DluToPixelsX(177), 266);
    // 1.5 goes up to 2, as 4.5 goes to 5 on the next line; plain integer division would give 1 and
    // 4.
    EXPECT_EQ(DluToPixelsX(1), 2);
    EXPECT_EQ(DluToPixelsX(3), 5);
    EXPECT_EQ(DluToPixelsY(159), 258);
    EXPECT_EQ(DluToPixelsY(4), 7);
    EXPECT_EQ(DluToPixelsY(295), 479);
    // -18 / 4 = -4.5 becomes -5, so the rounding away from zero holds for negative values too.
    EXPECT_EQ(MulDiv(-3, 6, 4), -5);
}

// Measures with the fonts in use, so a longer caption or another font that would be cut off fails
// here.
TEST_F(UiTest, EveryCaptionAndTimeFitsItsControl)
{
    Start();
    for (QWidget* control : form().findChildren<QWidget*>()) {
        // Stays empty for other kinds of control, such as lists and group boxes, which the loop
        // then skips together with hidden ones.
        QString text;
        int margin = 0;
        if (auto* radio = qobject_cast<QRadioButton*>(control)) {
            text = radio->text();
            margin = 18;  // the indicator and its gap
        } else if (auto* button = qobject_cast<QPushButton*>(control)) {
            text = button->text();
            margin = 4;
        } else if (auto* label = qobject_cast<QLabel*>(control)) {
            text = label->text();
        } else if (auto* edit = qobject_cast<CEdit*>(control)) {
            text = edit->text();
            margin = 6;  // frame and text margins
        }
        if (text.isEmpty() || !control->isVisible())
            continue;
        EXPECT_LE(control->fontMetrics().horizontalAdvance(text) + margin, control->width())
            << text.toStdString();
        EXPECT_LE(control->fontMetrics().height(), control->height()) << text.toStdString();
    }
}
