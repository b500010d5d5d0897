// The program's bitmaps, embedded as Qt resources under ":/bitmaps/" (named
// ones as "HOMEU.bmp", numbered ones as "204.bmp", the icon as "128.png").
// A bitmap that cannot be loaded comes back null; nothing is reported.
#pragma once

#include "app/dib_palette.h"

#include <QIcon>
#include <QImage>

#include <optional>
#include <string>
#include <vector>

QImage LoadBitmapResource(const std::string& name);
QImage LoadBitmapResource(int id);

// The bitmap with this numeric id and, for one of at most 8 bits per pixel,
// its palette. A bitmap that does not exist comes back null and leaves the
// palette as it was; a deeper one yields no palette.
QImage LoadDibWithPalette(int id, std::optional<std::vector<PaletteEntry>>& palette);

// Icon 128, the application's icon; null when it is missing.
QIcon ApplicationIcon();
