// The pixel geometry of the main form and its frame, from the Playback box.
#pragma once

#include <vector>

struct PixelPoint {
    int x, y;
    bool operator==(const PixelPoint&) const = default;
};

struct PixelSize {
    int width, height;
    bool operator==(const PixelSize&) const = default;
};

// A rectangle with an exclusive right and bottom edge.
struct PixelRect {
    int left, top, right, bottom;
    int width() const { return right - left; }
    int height() const { return bottom - top; }
};

// The size the form shows: 10 pixels beyond the Playback box's right and
// bottom edges (the box in the form's client coordinates).
PixelSize FormTotalSize(const PixelRect& playbackBox);

// Where the frame goes to sit in the middle of the screen: integer halves
// rounding towards zero, so a frame larger than the screen gets a negative
// position and keeps its full size.
PixelPoint CenteredFramePosition(PixelSize screen, PixelSize frame);

// The transport buttons: button k (Home 0, Rewind 1, Fast Forward 2, Stop 3,
// Play 4) of 40 x 20 pixels, 42 pixels apart, 4 pixels in from the box's
// left edge and 23 pixels below its top edge (the box's top-left corner in
// the form's coordinates).
inline constexpr PixelSize kTransportButtonSize{40, 20};
PixelPoint TransportButtonOrigin(int k, PixelPoint playbackBoxTopLeft);

// The offsets at which a tile of tileExtent pixels is drawn to cover extent
// pixels: 0, tileExtent - 1, 2 (tileExtent - 1), ... while below extent, so
// each tile's last column (or row) is covered by its neighbour.
std::vector<int> TileOffsets(int extent, int tileExtent);
