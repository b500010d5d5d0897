// Pieces of the ALSA wave-out backend that need no device, for its tests.
// Everything else of the backend is reached through CreateAlsaWaveOut.
#pragma once

#include "platform/wave_out.h"

#include <cstdint>
#include <string>
#include <vector>

// True for the PCMs that can carry an encoded stream to a receiver: the
// IEC958 (S/PDIF) and HDMI outputs, by the name before the arguments.
bool IsPassThroughPcm(const std::string& name);

// The name that opens a pass-through PCM with its channel status set to
// non-audio at the given rate.
std::string PassThroughPcmName(const std::string& name, uint32_t rate);

// Result of a failed ALSA call (a negative errno): in use, no memory, no such
// device, or (while the format is being set) a refused format; else a
// failure without a code of its own.
WaveOutResult ResultOfAlsaError(int error, bool settingFormat);

// The device list from the names the hints give, in their order: playback
// PCMs only (ioKinds[i] empty or "Output"), each name once, "default" first
// (every ALSA configuration defines it, listed or not).
std::vector<std::string> PlaybackDeviceList(const std::vector<std::string>& names,
                                            const std::vector<std::string>& ioKinds);
