// The engine-wide frame geometry of core frames of `frame` samples at or
// below 48 kHz, with the coder defaults that a ChannelCoder is built from,
// for code that analyses channels without an engine.
#pragma once

#include "engine/engine_globals.h"

inline void SetCoreGeometry(int frame)
{
    frameSize = inputFrameSize = frame;
    SetSubframeGeometry();
    scaleIndexBits = 7;
    abitsCodeWidth = 5;
    transientThresholdScale = 0.25f;
}
