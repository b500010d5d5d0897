// The main form's painting: the whole surface tiled with the background
// bitmap, the logo copied onto it and two images drawn with a key colour
// left transparent; labels and frames show the tiles through, the fields
// stay white.
#include "app/form_geometry.h"
#include "app/ui/ormalin_dlg.h"

#include <QLineEdit>
#include <QPaintEvent>
#include <QPainter>

namespace {

// In the form's client coordinates, which begin inside its one-pixel border.
const QPoint kLogoOrigin(51 + 1, 5 + 1);
constexpr int kLogoWidth = 208;  // the logo's width when it could not be loaded
constexpr int kPanelOffsetX = 162;
constexpr int kPanelOffsetY = 5;
constexpr int kTitleOffsetX = 56;
constexpr int kTitleOffsetY = 23;
const QRgb kPanelKey = qRgb(155, 155, 155);
const QRgb kTitleKey = qRgb(255, 255, 255);
const QColor kBorderColour(64, 64, 64);

}  // namespace

void COrmalinDlg::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    OnPaint(painter);
}

void COrmalinDlg::OnPaint(QPainter& painter)
{
    // The window rectangle: its origin is the top-left corner of the border.
    const QRect r = rect();
    if (!m_dcMem.isNull()) {
        for (int y : TileOffsets(r.height(), m_bmBackground.height()))
            for (int x : TileOffsets(r.width(), m_bmBackground.width()))
                painter.drawPixmap(r.left() + x, r.top() + y, m_dcMem);
    } else {
        painter.fillRect(r, palette().window());
    }
    if (!m_bmpLogo.isNull())
        painter.drawImage(kLogoOrigin, m_bmpLogo);
    const int logoWidth = m_bmpLogo.isNull() ? kLogoWidth : m_bmpLogo.width();
    DrawTransparentBitmap(painter, m_bmpPanel, r.left() + logoWidth + kPanelOffsetX, r.top() + kPanelOffsetY,
                          kPanelKey);
    DrawTransparentBitmap(painter, m_bmpTitle, r.left() + logoWidth + kTitleOffsetX, r.top() + kTitleOffsetY,
                          kTitleKey);
    painter.setPen(kBorderColour);
    painter.setBrush(Qt::NoBrush);
    painter.drawRect(r.adjusted(0, 0, -1, -1));
}

std::optional<COrmalinDlg::CtlColors> COrmalinDlg::OnCtlColor(CtlColorKind kind, const QWidget* control)
{
    switch (kind) {
    case CtlColorKind::Edit:
        return CtlColors{false, QColor(Qt::white)};
    case CtlColorKind::Static: {
        const auto* edit = qobject_cast<const QLineEdit*>(control);
        if (edit && edit->isReadOnly())
            return CtlColors{true, QColor(Qt::white)};
        return CtlColors{true, std::nullopt};
    }
    case CtlColorKind::Other:
        break;
    }
    return std::nullopt;
}

void COrmalinDlg::DrawTransparentBitmap(QPainter& painter, const QImage& image, int x, int y, QRgb keyColour)
{
    if (image.isNull())
        return;
    // The key-coloured pixels become fully transparent in a copy; the
    // caller's image is not touched.
    QImage masked = image.convertToFormat(QImage::Format_ARGB32);
    const QRgb key = keyColour | 0xFF000000u;
    for (int row = 0; row < masked.height(); ++row) {
        auto* pixels = reinterpret_cast<QRgb*>(masked.scanLine(row));
        for (int column = 0; column < masked.width(); ++column)
            if ((pixels[column] | 0xFF000000u) == key)
                pixels[column] = 0;
    }
    painter.drawImage(x, y, masked);
}
