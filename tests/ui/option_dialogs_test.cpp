// The two option dialogs and the frame commands that run them: the lists
// filled from a fake wave-out backend and from the profile, what OK stores
// and passes on, and that Cancel changes nothing.
#include "app/profile_keys.h"
#include "app/ui/device_options_dlg.h"
#include "app/ui/dts_options_dlg.h"
#include "audio/wave_player.h"
#include "res/resource_ids.h"
#include "res/templates.h"
#include "tests/fakes/memory_profile.h"
#include "tests/fakes/recording_wait_cursor.h"
#include "tests/ui/ui_fixture.h"

#include <QCheckBox>
#include <QComboBox>
#include <QLineEdit>
#include <QPushButton>
#include <QTimer>

#include <functional>
#include <optional>

using namespace Res;

namespace {

using Texts = std::vector<std::string>;

// Runs act on the dialog that the next modal run shows.
void WhenModal(std::function<void(QDialog&)> act)
{
    auto* poll = new QTimer;
    poll->setInterval(5);
    QObject::connect(poll, &QTimer::timeout, [poll, act] {
        auto* dialog = qobject_cast<QDialog*>(QApplication::activeModalWidget());
        if (!dialog)
            return;
        poll->stop();
        poll->deleteLater();
        act(*dialog);
    });
    poll->start();
}

template <typename Control>
Control* Item(QWidget& dialog, int id)
{
    auto* control = dialog.findChild<Control*>(QString("control%1").arg(id));
    EXPECT_NE(control, nullptr) << id;
    return control;
}

void Press(QWidget& dialog, int id) { Item<QPushButton>(dialog, id)->click(); }

Texts Entries(const QComboBox* list)
{
    Texts texts;
    for (int i = 0; i < list->count(); ++i)
        texts.push_back(list->itemText(i).toStdString());
    return texts;
}

// The four device lists in the order of the settings "DEVICE1" to "DEVICE4".
constexpr int kDeviceLists[4] = {IDC_DEVICE_FRONT, IDC_DEVICE_SURROUND, IDC_DEVICE_CENTER_LFE, IDC_DEVICE_PREVIEW};

class OptionDialogsTest : public UiTest {
protected:
    std::optional<std::string> Stored(int setting)
    {
        const char* key = Option::Device[static_cast<size_t>(setting)].name;
        if (!profile().Contains(kOptionsSection, key))
            return std::nullopt;
        return profile().GetString(kOptionsSection, key, "");
    }

    RecordingWaitCursor waitCursor;
};

// ---- Device Options -------------------------------------------------------

TEST(DeviceOptionsDialog, ListsEveryAnsweringDeviceAndSelectsTheSavedOnes)
{
    RecordingMessageBox boxes;
    FakeWaveOut devices({{"Card A"}, {"Card B"}, {"Broken", kWaveOutError}, {"Card A"}, {"USB Audio"}});
    MemoryProfile profile;
    profile.SetString(kOptionsSection, "DEVICE1", "Card A");     // two devices of that name: the later one
    profile.SetString(kOptionsSection, "DEVICE2", "card b");     // letter case counts: "None"
    profile.SetString(kOptionsSection, "DEVICE4", "USB Audio");  // DEVICE3 absent: "None"
    CDeviceOptionsDlg dialog(devices, profile);
    EXPECT_EQ(dialog.windowTitle(), "Device Options");
    EXPECT_EQ(dialog.size(), QSize(DluToPixelsX(205), DluToPixelsY(117)));
    const Texts entries = {"None", "Card A", "Card B", "Card A", "USB Audio"};
    const int selected[4] = {3, 0, 0, 4};
    for (int k = 0; k < 4; ++k) {
        auto* list = Item<QComboBox>(dialog, kDeviceLists[k]);
        EXPECT_EQ(Entries(list), entries) << k;
        EXPECT_EQ(list->currentIndex(), selected[k]) << k;
        EXPECT_TRUE(list->isEditable()) << k;
    }
    EXPECT_EQ(dialog.m_strSurround, "card b");
    EXPECT_EQ(dialog.m_strCenterLfe, "None");
    dialog.grab().save(QString(ORMALIN_BINARY_DIR) + "/ui-device-options.png");

    // Without a device that answers, each list holds only "None".
    FakeWaveOut none({{"Gone", kWaveOutError}});
    CDeviceOptionsDlg empty(none, profile);
    for (int id : kDeviceLists) {
        EXPECT_EQ(Entries(Item<QComboBox>(empty, id)), Texts{"None"});
        EXPECT_EQ(Item<QComboBox>(empty, id)->currentIndex(), 0);
    }
    EXPECT_TRUE(boxes.boxes.empty());
}

TEST_F(OptionDialogsTest, DeviceOptionsStoresTheFourNamesAfterOkAndRebuildsThePlayer)
{
    deviceSpecs = {{"Card A"}, {"Card B"}};
    NewProfile();
    pendingProfile->SetString(kOptionsSection, "DEVICE1", "Unplugged");
    Start();
    const size_t attempts = waveOut->Attempts().size();
    int busyWhileChoosing = -1;
    WhenModal([&](QDialog& dialog) {
        busyWhileChoosing = waitCursor.depth;
        // Surround on Card B, Center/LFE typed, the rest as shown.
        Item<QComboBox>(dialog, IDC_DEVICE_SURROUND)->setCurrentIndex(2);
        Item<QComboBox>(dialog, IDC_DEVICE_CENTER_LFE)->lineEdit()->setText("plughw:CARD=USB");
        Press(dialog, IDOK);
    });
    EXPECT_TRUE(frame().OnCommand(ID_DEVICE_OPTIONS));
    // The busy cursor waited for the user's OK.
    EXPECT_EQ(busyWhileChoosing, 0);
    EXPECT_GE(waitCursor.begun, 1);
    EXPECT_EQ(waitCursor.depth, 0);
    // An unplugged device's name gives way to "None".
    EXPECT_EQ(Stored(0), "None");
    EXPECT_EQ(Stored(1), "Card B");
    EXPECT_EQ(Stored(2), "plughw:CARD=USB");
    EXPECT_EQ(Stored(3), "None");
    // The player took the new names and rebuilt its devices: Card B opened,
    // the typed name is no device it has.
    EXPECT_TRUE(theWavePlayer->HasSourceDevice());
    EXPECT_FALSE(theWavePlayer->HasPreviewDevice());
    ASSERT_GT(waveOut->Attempts().size(), attempts);
    EXPECT_EQ(waveOut->Attempts()[attempts].name, "Card B");
    EXPECT_EQ(boxes.Texts(), Texts{"Error finding waveout device plughw:CARD=USB"});

    // OK without a change stores all four again and rebuilds the devices.
    profile().Remove(kOptionsSection, "DEVICE4");
    const size_t opens = waveOut->Opens().size();
    WhenModal([](QDialog& dialog) { Press(dialog, IDOK); });
    frame().OnCommand(ID_DEVICE_OPTIONS);
    EXPECT_EQ(Stored(3), "None");
    EXPECT_GT(waveOut->Opens().size(), opens);
}

TEST_F(OptionDialogsTest, DeviceOptionsCancelWritesNothing)
{
    deviceSpecs = {{"Card A"}};
    Start();
    const std::string stored = ReadFileText(profilePath);
    const size_t attempts = waveOut->Attempts().size();
    WhenModal([](QDialog& dialog) {
        Item<QComboBox>(dialog, IDC_DEVICE_FRONT)->setCurrentIndex(1);
        Press(dialog, IDCANCEL);
    });
    frame().OnCommand(ID_DEVICE_OPTIONS);
    for (int k = 0; k < 4; ++k)
        EXPECT_EQ(Stored(k), std::nullopt) << k;
    EXPECT_EQ(ReadFileText(profilePath), stored);
    EXPECT_EQ(waveOut->Attempts().size(), attempts);
    EXPECT_EQ(waitCursor.begun, 0);
}

TEST_F(OptionDialogsTest, ADeviceNameOverEightyCharactersKeepsTheDialogOpen)
{
    deviceSpecs = {{"Card A"}};
    Start();
    const std::string longName(81, 'x');
    bool stillOpen = false;
    bool focusOnSurround = false;
    WhenModal([&](QDialog& dialog) {
        // Two long names: the first in the exchange order (Ls/Rs) is named.
        Item<QComboBox>(dialog, IDC_DEVICE_FRONT)->lineEdit()->setText(QString::fromStdString(longName));
        Item<QComboBox>(dialog, IDC_DEVICE_SURROUND)->lineEdit()->setText(QString::fromStdString(longName));
        Press(dialog, IDOK);
        stillOpen = dialog.isVisible();
        auto* surround = Item<QComboBox>(dialog, IDC_DEVICE_SURROUND);
        focusOnSurround = dialog.focusWidget() == surround || dialog.focusWidget() == surround->lineEdit();
        Item<QComboBox>(dialog, IDC_DEVICE_SURROUND)->lineEdit()->setText(QString(80, 'y'));
        Item<QComboBox>(dialog, IDC_DEVICE_FRONT)->lineEdit()->setText("Card A");
        Press(dialog, IDOK);
    });
    frame().OnCommand(ID_DEVICE_OPTIONS);
    EXPECT_TRUE(stillOpen);
    EXPECT_TRUE(focusOnSurround);
    // The name of 80 characters is taken, and is no device of the machine.
    EXPECT_EQ(boxes.Texts(), (Texts{"Please enter no more than 80 characters.",
                                    "Error finding waveout device " + std::string(80, 'y')}));
    EXPECT_EQ(Stored(0), "Card A");
    EXPECT_EQ(Stored(1), std::string(80, 'y'));
}

// ---- DTS Encode Options ---------------------------------------------------

struct DtsCase {
    const char* what;
    std::optional<int32_t> sampleRate;  // "SAMPLING RATE"
    std::optional<int32_t> dataRate;    // "DTS BITRATE INDEX"
    int32_t downmix;                    // "SURROUND DOWNMIX"
    int rateShown;                      // entry of the sample-rate list
    Texts dataRates;
    int dataRateShown;
    bool switchEnabled;
    int32_t storedByOk;  // "DTS BITRATE INDEX" after OK unchanged
};

const DtsCase kDtsCases[] = {
    {"nothing stored", std::nullopt, std::nullopt, 0, 0, {"1.536 mb/s", "768 kb/s"}, 0, true, 1},
    {"44.1 kHz", 1, std::nullopt, 1, 1, {"1.234 mb/s"}, 0, true, 0},
    {"44.1 kHz with a DVD rate stored", 1, 2, 0, 1, {"1.234 mb/s"}, 0, true, 0},
    {"48 kHz with the CD rate stored", 0, 0, 0, 0, {"1.536 mb/s", "768 kb/s"}, 0, true, 1},
    {"768 kb/s", 0, 2, 1, 0, {"1.536 mb/s", "768 kb/s"}, 1, true, 2},
    {"a rate the dialog does not offer", 0, 4, 0, 0, {"1.536 mb/s", "768 kb/s"}, 0, false, 1},
    {"a sample rate outside the list", 5, std::nullopt, 0, 0, {"1.536 mb/s", "768 kb/s"}, 0, true, 1},
};

TEST(DtsOptionsDialog, StartsFromTheProfile)
{
    for (const DtsCase& c : kDtsCases) {
        MemoryProfile profile;
        if (c.sampleRate)
            profile.SetInt(kOptionsSection, "SAMPLING RATE", *c.sampleRate);
        if (c.dataRate)
            profile.SetInt(kOptionsSection, "DTS BITRATE INDEX", *c.dataRate);
        profile.SetInt(kOptionsSection, "SURROUND DOWNMIX", c.downmix);
        CDtsOptionsDlg dialog(profile);
        auto* rates = Item<QComboBox>(dialog, IDC_DTS_SAMPLE_RATE);
        EXPECT_EQ(Entries(rates), (Texts{"48.0", "44.1"})) << c.what;
        EXPECT_EQ(rates->currentIndex(), c.rateShown) << c.what;
        EXPECT_EQ(Entries(dialog.m_cbDataRate), c.dataRates) << c.what;
        EXPECT_EQ(dialog.m_cbDataRate->currentIndex(), c.dataRateShown) << c.what;
        auto* attenuate = Item<QCheckBox>(dialog, IDC_ATTENUATE_REAR);
        EXPECT_EQ(attenuate->isEnabled(), c.switchEnabled) << c.what;
        EXPECT_EQ(attenuate->isChecked(), c.downmix != 0) << c.what;
        dialog.OnOK();
        EXPECT_EQ(dialog.result(), QDialog::Accepted) << c.what;
        EXPECT_EQ(dialog.m_nDataRateIndex, c.storedByOk) << c.what;
        EXPECT_EQ(dialog.m_nSampleRateIndex, c.rateShown) << c.what;
        EXPECT_EQ(dialog.m_bAttenuateRear, c.downmix) << c.what;
    }
}

// The switch has two rules: on opening the stored index decides, after a
// change of the data rate the selected rate; a change of the sample rate
// refills the rates from the profile and leaves the switch alone.
TEST(DtsOptionsDialog, TheAttenuationSwitchFollowsTheDataRateSelection)
{
    MemoryProfile profile;
    profile.SetInt(kOptionsSection, "SAMPLING RATE", 1);
    CDtsOptionsDlg dialog(profile);
    auto* attenuate = Item<QCheckBox>(dialog, IDC_ATTENUATE_REAR);
    auto* rates = Item<QComboBox>(dialog, IDC_DTS_SAMPLE_RATE);
    ASSERT_TRUE(attenuate->isEnabled());
    emit dialog.m_cbDataRate->activated(0);
    EXPECT_FALSE(attenuate->isEnabled());

    rates->setCurrentIndex(0);
    emit rates->activated(0);
    EXPECT_EQ(Entries(dialog.m_cbDataRate), (Texts{"1.536 mb/s", "768 kb/s"}));
    EXPECT_EQ(dialog.m_nSampleRateIndex, 0);
    EXPECT_FALSE(attenuate->isEnabled());
    dialog.m_cbDataRate->setCurrentIndex(1);
    emit dialog.m_cbDataRate->activated(1);
    EXPECT_TRUE(attenuate->isEnabled());

    // A rate picked before the sample rate changes is forgotten.
    rates->setCurrentIndex(1);
    emit rates->activated(1);
    rates->setCurrentIndex(0);
    emit rates->activated(0);
    EXPECT_EQ(dialog.m_cbDataRate->currentIndex(), 0);

    // A ticked switch counts also while it is disabled.
    attenuate->setChecked(true);
    rates->setCurrentIndex(1);
    emit rates->activated(1);
    emit dialog.m_cbDataRate->activated(0);
    ASSERT_FALSE(attenuate->isEnabled());
    dialog.OnOK();
    EXPECT_EQ(dialog.m_bAttenuateRear, 1);
    EXPECT_EQ(dialog.m_nDataRateIndex, 0);
    dialog.grab().save(QString(ORMALIN_BINARY_DIR) + "/ui-dts-options.png");
}

TEST_F(OptionDialogsTest, EncoderOptionsStoresRateAndAttenuationAfterOk)
{
    Start();
    WhenModal([](QDialog& dialog) {
        auto* dataRate = Item<QComboBox>(dialog, IDC_DATA_RATE);
        dataRate->setCurrentIndex(1);
        emit dataRate->activated(1);
        Item<QCheckBox>(dialog, IDC_ATTENUATE_REAR)->setChecked(true);
        Press(dialog, IDOK);
    });
    EXPECT_TRUE(frame().OnCommand(ID_ENCODER_OPTIONS));
    EXPECT_EQ(ReadOption(profile(), Option::DtsBitrateIndex), 2);
    EXPECT_EQ(ReadOption(profile(), Option::SurroundDownmix), 1);
    // The same sample rate: the form is not told.
    EXPECT_FALSE(profile().Contains(kOptionsSection, Option::SamplingRate.name));
    EXPECT_EQ(form().m_rateHz, 48000);
}

TEST_F(OptionDialogsTest, EncoderOptionsPassesANewSampleRateToTheForm)
{
    NewProfile();
    WriteOption(*pendingProfile, Option::DtsBitrateIndex, 2);
    Start();
    form().SetChannelFile(SlotLfe, MonoWav("sub LFE.wav"), false, true);
    boxes.boxes.clear();
    WhenModal([](QDialog& dialog) {
        auto* rates = Item<QComboBox>(dialog, IDC_DTS_SAMPLE_RATE);
        rates->setCurrentIndex(1);
        emit rates->activated(1);
        Press(dialog, IDOK);
    });
    frame().OnCommand(ID_ENCODER_OPTIONS);
    // The CD rate is the only one at 44.1 kHz.
    EXPECT_EQ(ReadOption(profile(), Option::DtsBitrateIndex), 0);
    EXPECT_EQ(ReadOption(profile(), Option::SamplingRate), 1);
    EXPECT_EQ(form().m_rateHz, 44100);
    EXPECT_EQ(form().m_comboSampleRate->currentIndex(), 1);
    EXPECT_EQ(theWavePlayer->sampleRate, 44100u);
    // The loaded 48 kHz source no longer matches.
    EXPECT_EQ(boxes.Texts(), Texts{"Warning: Sample rate of wave file(s) does not match chosen sample rate"});
}

TEST_F(OptionDialogsTest, EncoderOptionsCancelChangesNothing)
{
    Start();
    const std::string stored = ReadFileText(profilePath);
    WhenModal([](QDialog& dialog) {
        auto* rates = Item<QComboBox>(dialog, IDC_DTS_SAMPLE_RATE);
        rates->setCurrentIndex(1);
        emit rates->activated(1);
        Item<QCheckBox>(dialog, IDC_ATTENUATE_REAR)->setChecked(true);
        Press(dialog, IDCANCEL);
    });
    frame().OnCommand(ID_ENCODER_OPTIONS);
    EXPECT_EQ(ReadFileText(profilePath), stored);
    EXPECT_EQ(form().m_rateHz, 48000);
    EXPECT_EQ(form().m_comboSampleRate->currentIndex(), 0);
}

}  // namespace
