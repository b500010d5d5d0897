/*
 * Applies Mute and Solo clicks to the channels' readers; LookOf then derives the buttons from the
 * readers' audible state.
 */
#include "app/mute_solo.h"

#include <algorithm>

bool AnySoloChecked(const SoloChecks& solo) { return std::any_of(solo.begin(), solo.end(), [](bool s) { return s; }); }

void MuteClicked(CWaveFile& reader, bool muteChecked, bool ownSoloChecked)
{
    if (!ownSoloChecked)
        reader.SetMute(muteChecked ? 1 : 0);
}

void SoloClicked(const SourceReaders& readers, const SoloChecks& solo, int c)
{
    CWaveFile& soloed = *readers[static_cast<size_t>(c)];
    if (solo[static_cast<size_t>(c)]) {
        // Saved before audible is forced to 1, so that unchecking can tell whether the channel was
        // silent.
        soloed.savedAudible = soloed.audible;
        soloed.audible = 1;
        for (size_t k = 0; k < readers.size(); ++k) {
            if (static_cast<int>(k) == c || solo[k] || readers[k]->audible != 1)
                continue;
            readers[k]->savedAudible = 1;
            readers[k]->audible = 0;
        }
        return;
    }
    // Zero means silent before its Solo; the swap silences the channel again.
    if (soloed.savedAudible == 0) {
        soloed.savedAudible = soloed.audible;
        soloed.audible = 0;
    }
    UpdateSoloState(readers, solo);
}

void UpdateSoloState(const SourceReaders& readers, const SoloChecks& solo)
{
    const bool anySolo = AnySoloChecked(solo);
    // With only channel 2 soloed the other five get 1; with no Solo left all six get 0.
    for (size_t k = 0; k < readers.size(); ++k)
        readers[k]->SetSoloSilenced(!solo[k] && anySolo ? 1 : 0);
}

ChannelLook LookOf(const CWaveFile& reader, bool soloChecked)
{
    if (reader.audible)
        return {false, soloChecked ? MuteImage::SoloAudible : MuteImage::Audible, soloChecked};
    return {true, MuteImage::Silent, soloChecked};
}
