/*
 * Loads the embedded bitmaps and the icon, with numbered and named pictures sharing one path
 * builder. Failure shows only as a null image or icon, so callers have to test for it.
 */
#include "app/ui/bitmaps.h"

#include <QFile>
#include <QPixmap>
#include <QString>

#include <span>

namespace {

QString ResourcePath(const std::string& name, const char* extension)
{
    return QString(":/bitmaps/%1.%2").arg(QString::fromStdString(name), extension);
}

}  // namespace

QImage LoadBitmapResource(const std::string& name)
{
    QImage image(ResourcePath(name, "bmp"), "BMP");
    return image;
}

QImage LoadBitmapResource(int id) { return LoadBitmapResource(std::to_string(id)); }

QImage LoadDibWithPalette(int id, std::optional<std::vector<PaletteEntry>>& palette)
{
    QFile file(ResourcePath(std::to_string(id), "bmp"));
    if (!file.open(QIODevice::ReadOnly))
        return {};
    const QByteArray bytes = file.readAll();
    // The span owns nothing, so bytes has to stay alive and unchanged until the palette is made.
    const std::span<const uint8_t> dib =
        DibOfBmpFile({reinterpret_cast<const uint8_t*>(bytes.constData()), static_cast<size_t>(bytes.size())});
    QImage image = QImage::fromData(bytes, "BMP");
    // Leaves before the palette is assigned, so a picture that cannot be decoded does not disturb
    // the caller's palette.
    if (image.isNull())
        return {};
    int colours = 0;
    palette = CreateDibPalette(dib, colours);
    return image;
}

QIcon ApplicationIcon()
{
    // "128.png" and, where they exist, the same icon drawn at smaller and
    // larger sizes ("128-16.png" ...), so that each place gets a sharp one.
    QIcon icon;
    for (const char* name : {"128", "128-16", "128-24", "128-32", "128-48", "128-64", "128-128"}) {
        QPixmap pixmap(ResourcePath(name, "png"));
        if (!pixmap.isNull())
            icon.addPixmap(pixmap);
    }
    return icon;
}
