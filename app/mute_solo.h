// Mute and Solo of the six source channels. The preview state lives in the
// channels' readers (audible, savedAudible, muted, soloSilenced), so that it
// silences a channel in the preview and in an encode alike; the Solo check
// states are the user's and are passed in, in slot order.
#pragma once

#include "audio/wave_file.h"

#include <array>

using SourceReaders = std::array<CWaveFile*, 6>;
using SoloChecks = std::array<bool, 6>;

bool AnySoloChecked(const SoloChecks& solo);

// After a click on a channel's Mute button (muteChecked: its new state). A
// soloed channel's reader is not touched: Solo keeps it audible.
void MuteClicked(CWaveFile& reader, bool muteChecked, bool ownSoloChecked);

// After a click on channel c's Solo button (solo holds the new states).
// Checked: c becomes audible (remembering whether it was) and every other
// audible channel that is not soloed itself goes silent. Unchecked: c goes
// silent again when it was silent before its Solo, then every channel's
// silencing by the remaining Solos is brought up to date.
void SoloClicked(const SourceReaders& readers, const SoloChecks& solo, int c);

// Silences every channel that is not soloed while another is, and lets every
// other channel that is not muted be heard.
void UpdateSoloState(const SourceReaders& readers, const SoloChecks& solo);

// How a channel's two buttons show its state.
enum class MuteImage { Audible, Silent, SoloAudible };
struct ChannelLook {
    bool muteChecked;  // a silent channel's Mute button is down, whatever silenced it
    MuteImage muteImage;
    bool soloDown;
};
ChannelLook LookOf(const CWaveFile& reader, bool soloChecked);
