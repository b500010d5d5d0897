// Mute and Solo of the six channel rows: after each sequence of clicks, the
// readers' state (what the preview and the encoder hear) and the images and
// check states of the twelve buttons.
#include "app/channel_layout.h"
#include "res/resource_ids.h"
#include "tests/app/settings_file_image.h"
#include "tests/ui/ui_fixture.h"

#include <QTest>

namespace {

struct ClickCase {
    const char* what;
    // Clicks in order: 'M' or 'S' and a slot digit (0 Left Front, 1 Right
    // Front, 2 Left Rear, 3 Right Rear, 4 Center, 5 Sub Bass).
    std::vector<const char*> clicks;
    // Per slot: 'a' audible (Mute up, image 168), 'o' audible and soloed
    // (Mute up, image 206), 's' silent (Mute down, image 167).
    const char* mute;
    // Per slot: 'd' Solo down (image 172), 'u' up (image 171).
    const char* solo;
};

const ClickCase kCases[] = {
    {"nothing", {}, "aaaaaa", "uuuuuu"},
    {"mute and unmute", {"M2", "M2"}, "aaaaaa", "uuuuuu"},
    {"mute", {"M2"}, "aasaaa", "uuuuuu"},
    {"solo silences the others", {"S0"}, "osssss", "duuuuu"},
    {"a second solo is heard too", {"S0", "S4"}, "osssos", "duuudu"},
    {"one of two solos off", {"S0", "S4", "S4"}, "osssss", "duuuuu"},
    {"both solos off", {"S0", "S4", "S0", "S4"}, "aaaaaa", "uuuuuu"},
    {"a muted channel stays silent after the solos", {"M3", "S0", "S4", "S4", "S0"}, "aaasaa", "uuuuuu"},
    {"a muted channel soloed is heard", {"M4", "S4"}, "ssssos", "uuuudu"},
    {"and silent again after its solo", {"M4", "S4", "S4"}, "aaaasa", "uuuuuu"},
    {"mute of a soloed channel changes nothing", {"S0", "M0"}, "osssss", "duuuuu"},
    {"unmute of a channel another solo silences", {"S0", "M1"}, "oassss", "duuuuu"},
    {"until the next solo change", {"S0", "M1", "S5"}, "osssso", "duuuud"},
};

class MuteSoloTest : public UiTest {
protected:
    CImageButton* Button(char kind, int slot)
    {
        const ChannelRow& row = kChannelRows[static_cast<size_t>(slot)];
        return static_cast<CImageButton*>(form().GetDlgItem(kind == 'M' ? row.muteButton : row.soloButton));
    }

    // What the six rows show, as the table writes it.
    std::pair<std::string, std::string> Shown()
    {
        std::string mute;
        std::string solo;
        for (int slot = 0; slot < 6; ++slot) {
            const QImage& image = Button('M', slot)->Bitmap();
            char m = '?';
            if (image == form().m_bmpAudible)
                m = 'a';
            else if (image == form().m_bmpSoloAudible)
                m = 'o';
            else if (image == form().m_bmpSilent)
                m = 's';
            // A Mute button is down exactly when its channel is silent.
            if (Button('M', slot)->isChecked() != (m == 's'))
                m = '!';
            mute += m;
            const QImage& soloImage = Button('S', slot)->Bitmap();
            char s = soloImage == form().m_bmpSoloDown ? 'd' : soloImage == form().m_bmpSoloUp ? 'u' : '?';
            if (Button('S', slot)->isChecked() != (s == 'd'))
                s = '!';
            solo += s;
        }
        return {mute, solo};
    }
};

// The part of a 24 x 22 image that the button shows in its state now (up,
// pressed or checked), measured from what it paints: each pixel of a probe
// image carries its own coordinates in its colour.
QRect ShownPart(CImageButton& button)
{
    QImage probe(24, 22, QImage::Format_RGB32);
    for (int y = 0; y < probe.height(); ++y)
        for (int x = 0; x < probe.width(); ++x)
            probe.setPixel(x, y, qRgb(3 + 10 * x, 3 + 10 * y, 77));
    const QImage saved = button.Bitmap();
    button.SetBitmap(probe);
    const QImage painted = button.grab().toImage().convertToFormat(QImage::Format_RGB32);
    button.SetBitmap(saved);
    QRect shown;
    for (int y = 0; y < painted.height(); ++y) {
        for (int x = 0; x < painted.width(); ++x) {
            const QRgb p = painted.pixel(x, y);
            if (qBlue(p) == 77 && qRed(p) % 10 == 3 && qGreen(p) % 10 == 3)
                shown |= QRect((qRed(p) - 3) / 10, (qGreen(p) - 3) / 10, 1, 1);
        }
    }
    return shown;
}

// Each Mute and Solo image is a whole picture where its button shows it:
// outside the part the face shows lies nothing but the face colour. The
// images of a button that is up are seen up and while it is pressed, those
// of a button that is down (checked) shifted as it is.
TEST_F(MuteSoloTest, EachImageIsWholeOnTheFaceOfItsButton)
{
    Start();
    CImageButton& button = *Button('M', 0);
    const QRect up = ShownPart(button);
    button.setDown(true);
    const QRect pressed = ShownPart(button);
    button.setDown(false);
    button.setChecked(true);
    const QRect checked = ShownPart(button);
    button.setChecked(false);
    ASSERT_FALSE(up.isEmpty());
    ASSERT_LT(up.width(), 24) << "the face is smaller than the images";

    const struct {
        const char* name;
        const QImage& image;
        std::vector<QRect> shown;
    } kImages[] = {
        {"168 audible", form().m_bmpAudible, {up, pressed}},
        {"206 soloed and audible", form().m_bmpSoloAudible, {up, pressed}},
        {"171 solo up", form().m_bmpSoloUp, {up, pressed}},
        {"167 silent", form().m_bmpSilent, {checked}},
        {"172 solo down", form().m_bmpSoloDown, {checked}},
    };
    for (const auto& entry : kImages) {
        ASSERT_EQ(entry.image.size(), QSize(24, 22)) << entry.name;
        const QRgb face = entry.image.pixel(0, 0);
        for (const QRect& shown : entry.shown) {
            int cut = 0;
            int drawn = 0;
            for (int y = 0; y < entry.image.height(); ++y) {
                for (int x = 0; x < entry.image.width(); ++x) {
                    const bool painted = entry.image.pixel(x, y) != face;
                    (shown.contains(x, y) ? drawn : cut) += painted ? 1 : 0;
                }
            }
            EXPECT_EQ(cut, 0) << entry.name << ": pixels outside the face";
            EXPECT_GT(drawn, 0) << entry.name;
        }
    }
}

TEST_F(MuteSoloTest, ClickSequencesSetTheReadersAndTheImages)
{
    for (const ClickCase& c : kCases) {
        Start();
        ASSERT_NE(form().m_bmpAudible, form().m_bmpSoloAudible);
        const std::string stored = ReadFileText(profilePath);
        for (const char* click : c.clicks)
            QTest::mouseClick(Button(click[0], click[1] - '0'), Qt::LeftButton);
        const auto [shownMute, shownSolo] = Shown();
        EXPECT_EQ(shownMute, c.mute) << c.what;
        EXPECT_EQ(shownSolo, c.solo) << c.what;
        std::string audible;
        std::string expectedAudible;
        for (int slot = 0; slot < 6; ++slot) {
            audible += form().m_pWave[static_cast<size_t>(slot)]->audible ? '1' : '0';
            expectedAudible += c.mute[slot] == 's' ? '0' : '1';
        }
        EXPECT_EQ(audible, expectedAudible) << c.what;
        // The state lives in the readers only.
        EXPECT_EQ(ReadFileText(profilePath), stored) << c.what;
        if (c.clicks.size() == 2 && std::string(c.clicks[1]) == "S4" && std::string(c.clicks[0]) == "S0")
            form().grab().save(QString(ORMALIN_BINARY_DIR) + "/ui-form-solo.png");
        TearDown();
    }
}

// The readers keep Mute and Solo when New or Open replaces the sources; the
// buttons show what the readers will do to the preview and the encode.
TEST_F(MuteSoloTest, ANewDocumentShowsTheStateTheReadersKeep)
{
    Start();
    QTest::mouseClick(Button('M', 4), Qt::LeftButton);
    QTest::mouseClick(Button('S', 1), Qt::LeftButton);
    QTest::mouseClick(Button('S', 1), Qt::LeftButton);
    ASSERT_EQ(Shown(), (std::pair<std::string, std::string>{"aaaasa", "uuuuuu"}));
    ASSERT_TRUE(app->Documents().NewDocument());
    EXPECT_EQ(form().m_pWave[SlotCenter]->audible, 0);
    EXPECT_EQ(Shown(), (std::pair<std::string, std::string>{"aaaasa", "uuuuuu"}));
}

// A settings file whose layout leaves out a soloed row: the Solo is
// released, so that what is heard is what the buttons show.
TEST_F(MuteSoloTest, ALayoutThatDisablesASoloedRowReleasesItsSolo)
{
    const std::string settingsFile = dir.file("two-two.osf");
    SettingsFileImage image;
    image.fields = {1, 1, 0, 1, 1, 1, 0, 1, 1, 0, 1, 0, 15, 0, 0, 1, 27, 0, 0, 0, 0, 6, 6};  // 2/2 with LFE
    WriteFileBytes(settingsFile, image.Bytes());
    Start();
    QTest::mouseClick(Button('M', SlotLeftFront), Qt::LeftButton);
    QTest::mouseClick(Button('S', SlotCenter), Qt::LeftButton);
    ASSERT_EQ(Shown(), (std::pair<std::string, std::string>{"ssssos", "uuuudu"}));

    ASSERT_TRUE(app->Documents().OpenDocumentFile(settingsFile));
    EXPECT_FALSE(Button('S', SlotCenter)->isEnabled());
    EXPECT_EQ(Shown(), (std::pair<std::string, std::string>{"saaaaa", "uuuuuu"}));
    std::string audible;
    for (int slot = 0; slot < 6; ++slot)
        audible += form().m_pWave[static_cast<size_t>(slot)]->audible ? '1' : '0';
    EXPECT_EQ(audible, "011111") << "the muted Left Front stays silent, the others are heard";
}

}  // namespace
