/*
 * Computes the form's layout purely from the numbers passed in, with no state kept between calls.
 */
#include "app/form_geometry.h"

namespace {

constexpr int kFormMargin = 10;
constexpr int kTransportLeftInset = 4;
constexpr int kTransportTopInset = 23;
constexpr int kTransportPitch = 42;

}  // namespace

PixelSize FormTotalSize(const PixelRect& playbackBox)
{
    return {playbackBox.right + kFormMargin, playbackBox.bottom + kFormMargin};
}

PixelPoint CenteredFramePosition(PixelSize screen, PixelSize frame)
{
    return {(screen.width - frame.width) / 2, (screen.height - frame.height) / 2};
}

PixelPoint TransportButtonOrigin(int k, PixelPoint playbackBoxTopLeft)
{
    // For a box at x = 100, button 2 starts at 100 + 4 + 2 x 42 = 188.
    return {playbackBoxTopLeft.x + kTransportLeftInset + kTransportPitch * k,
            playbackBoxTopLeft.y + kTransportTopInset};
}

std::vector<int> TileOffsets(int extent, int tileExtent)
{
    std::vector<int> offsets;
    // A tile of one pixel or less would never advance; one copy covers it.
    const int step = tileExtent > 1 ? tileExtent - 1 : 1;
    // An extent of 100 with tiles of 40 gives 0, 39 and 78; an extent of zero gives none.
    for (int offset = 0; offset < extent; offset += step)
        offsets.push_back(offset);
    return offsets;
}
