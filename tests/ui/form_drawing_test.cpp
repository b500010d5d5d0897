#include "app/dib_palette.h"
#include "app/form_geometry.h"
#include "app/ui/bitmaps.h"
#include "app/ui/dialog_builder.h"
#include "res/resource_ids.h"
#include "tests/ui/ui_fixture.h"

#include <QGroupBox>
#include <QImage>
#include <QPainter>
#include <QPixmap>

using namespace Res;

namespace {

// The tile's pixel at a point of the form: tiles start every width - 1 and
// height - 1 pixels, each covering its neighbour's last column and row.
QRgb TileAt(const QImage& tile, QPoint point)
{
    return tile.pixel(point.x() % (tile.width() - 1), point.y() % (tile.height() - 1));
}

// The share of the rectangle's pixels that show the tile.
double TileShare(const QImage& form, const QImage& tile, const QRect& rect)
{
    int same = 0;
    for (int y = rect.top(); y <= rect.bottom(); ++y)
        for (int x = rect.left(); x <= rect.right(); ++x)
            same += form.pixel(x, y) == TileAt(tile, {x, y}) ? 1 : 0;
    return static_cast<double>(same) / (rect.width() * rect.height());
}

// The darkest pixel of the rectangle, by the sum of its channels.
QRgb DarkestPixel(const QImage& image, const QRect& rect)
{
    QRgb darkest = qRgb(255, 255, 255);
    for (int y = rect.top(); y <= rect.bottom(); ++y)
        for (int x = rect.left(); x <= rect.right(); ++x)
            if (qRed(image.pixel(x, y)) + qGreen(image.pixel(x, y)) + qBlue(image.pixel(x, y)) <
                qRed(darkest) + qGreen(darkest) + qBlue(darkest))
                darkest = image.pixel(x, y);
    return darkest;
}

}  // namespace

TEST_F(UiTest, FormShowsTheTilesBehindLabelsWhiteFieldsAndTheLogo)
{
    Start();
    const QImage image = form().grab().toImage().convertToFormat(QImage::Format_RGB32);
    ASSERT_FALSE(image.isNull());
    // For people to look at.
    image.save(QString(ORMALIN_BINARY_DIR) + "/ui-form.png");
    frame().grab().save(QString(ORMALIN_BINARY_DIR) + "/ui-frame.png");

    const QImage tile = LoadBitmapResource(IDB_BACKGROUND).convertToFormat(QImage::Format_RGB32);
    ASSERT_EQ(tile.size(), QSize(162, 85));
    // Labels and the frames of the group boxes let the tiles through; only
    // their text and lines cover them.
    for (int id : {IDC_SAMPLE_RATE_LABEL, IDC_SOURCE_MODE, IDC_DESTINATION_MODE})
        EXPECT_GT(TileShare(image, tile, form().GetDlgItem(id)->geometry()), 0.5) << id;
    // Inside the Playback box, between the transport buttons and the field
    // below them, nothing but the tiles.
    const QRect box = form().m_boxPlayback->geometry();
    EXPECT_EQ(TileShare(image, tile, QRect(box.left() + 10, box.top() + 45, 200, 5)), 1.0);

    // The file-name fields, the destination and the play time are white.
    for (int id : {IDC_NAME_LEFT_FRONT, IDC_NAME_SUB_BASS, IDC_DESTINATION, IDC_START_TIME}) {
        const QRect field = form().GetDlgItem(id)->geometry();
        EXPECT_EQ(QColor(image.pixel(field.left() + 3, field.top() + 3)), QColor(Qt::white)) << id;
    }

    // The logo is copied unchanged at (51, 5) of the client area.
    const QImage logo = LoadBitmapResource(IDB_LOGO).convertToFormat(QImage::Format_RGB32);
    ASSERT_EQ(logo.size(), QSize(208, 52));
    int same = 0;
    for (int y = 0; y < logo.height(); ++y)
        for (int x = 0; x < logo.width(); ++x)
            same += image.pixel(52 + x, 6 + y) == logo.pixel(x, y) ? 1 : 0;
    EXPECT_EQ(same, logo.width() * logo.height());
}

TEST(FormDrawingTest, TilesStartOnePixelBeforeTheEndOfTheirNeighbour)
{
    EXPECT_EQ(TileOffsets(500, 162), (std::vector<int>{0, 161, 322, 483}));
    EXPECT_EQ(TileOffsets(400, 85), (std::vector<int>{0, 84, 168, 252, 336}));
}

TEST(FormDrawingTest, OnlyTheExactKeyColourStaysUnpainted)
{
    QImage target(3, 1, QImage::Format_RGB32);
    target.fill(qRgb(10, 20, 30));
    QImage image(3, 1, QImage::Format_RGB32);
    image.setPixel(0, 0, qRgb(155, 155, 155));
    image.setPixel(1, 0, qRgb(155, 155, 154));
    image.setPixel(2, 0, qRgb(0, 0, 0));
    const QImage original = image;
    {
        QPainter painter(&target);
        COrmalinDlg::DrawTransparentBitmap(painter, image, 0, 0, qRgb(155, 155, 155));
    }
    EXPECT_EQ(target.pixel(0, 0), qRgb(10, 20, 30));
    EXPECT_EQ(target.pixel(1, 0), qRgb(155, 155, 154));
    EXPECT_EQ(target.pixel(2, 0), qRgb(0, 0, 0));
    EXPECT_EQ(image, original);
}

TEST(FormDrawingTest, PalettesComeFromFullColourTablesOfShallowBitmapsOnly)
{
    std::optional<std::vector<PaletteEntry>> palette;
    EXPECT_FALSE(LoadDibWithPalette(IDB_LOGO, palette).isNull());
    EXPECT_FALSE(palette.has_value());
    EXPECT_FALSE(LoadDibWithPalette(IDB_BACKGROUND, palette).isNull());
    ASSERT_TRUE(palette.has_value());
    EXPECT_EQ(palette->size(), 256u);
    // A missing bitmap leaves the palette as it was.
    EXPECT_TRUE(LoadDibWithPalette(9999, palette).isNull());
    EXPECT_EQ(palette->size(), 256u);

    // A 4-bit header whose used-colours field says 3: the palette still has 16.
    std::vector<uint8_t> header(40 + 16 * 4, 0);
    header[0] = 40;
    header[14] = 4;
    header[32] = 3;
    header[40 + 4 * 5 + 0] = 0x30;  // blue
    header[40 + 4 * 5 + 1] = 0x20;  // green
    header[40 + 4 * 5 + 2] = 0x10;  // red
    int count = -1;
    const auto entries = CreateDibPalette(header, count);
    ASSERT_TRUE(entries.has_value());
    EXPECT_EQ(count, 16);
    EXPECT_EQ((*entries)[5], (PaletteEntry{0x10, 0x20, 0x30, 0}));
    header[14] = 24;
    EXPECT_FALSE(CreateDibPalette(header, count).has_value());
    EXPECT_EQ(count, 0);
    header[14] = 8;  // a 256-entry table that the header cuts short
    EXPECT_FALSE(CreateDibPalette(header, count).has_value());
}

// The Playback switches are drawn in black; while they are disabled (during
// a preview) their captions are the style's disabled text.
TEST_F(UiTest, DisabledSwitchesShowDisabledTextAndEnabledOnesBlack)
{
    Start();
    const std::array<QWidget*, 2> switches = {form().GetDlgItem(IDC_SOURCE_MODE),
                                              form().GetDlgItem(IDC_DESTINATION_MODE)};
    const QColor disabledText = QApplication::palette(switches[0]).color(QPalette::Disabled, QPalette::WindowText);
    ASSERT_NE(disabledText, QColor(Qt::black));
    // The captions, right of the round indicators and inside the lines of
    // the Playback box.
    const QRect insideBox = form().m_boxPlayback->geometry().adjusted(2, 2, -2, -2);
    const auto caption = [&](const QWidget* radio) { return radio->geometry().adjusted(18, 0, 0, 0) & insideBox; };
    for (bool enabled : {true, false}) {
        for (QWidget* radio : switches)
            radio->setEnabled(enabled);
        const QImage image = form().grab().toImage().convertToFormat(QImage::Format_RGB32);
        if (!enabled)
            image.save(QString(ORMALIN_BINARY_DIR) + "/ui-form-switches-disabled.png");
        const QColor expected = enabled ? QColor(Qt::black) : disabledText;
        for (QWidget* radio : switches) {
            EXPECT_EQ(QColor(DarkestPixel(image, caption(radio))), expected) << ControlId(radio) << " " << enabled;
            EXPECT_EQ(radio->palette().color(QPalette::WindowText), expected) << ControlId(radio) << " " << enabled;
        }
    }
}
