// The rules of the main form's preview transport that need no widgets: the
// play-time text, the fast-forward limit, the destination type that can be
// previewed, and which controls each transport event enables or disables.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

// Whole seconds as "hh:mm:ss"; the hours wrap at 60 like the minutes.
std::string PlayTimeText(uint32_t seconds);

// The length of frames at rateHz in whole seconds, rounded up; 0 for a rate
// of 0.
uint32_t FastForwardLimit(uint32_t frames, int32_t rateHz);

// True when the path ends in ".wav" in any letter case: the only destination
// type that preview can play.
bool IsWaveFilePath(const std::string& path);

// What happens to the transport.
enum class TransportEvent {
    PlayStarts,  // Play (or Space) started the devices
    PlayFails,   // the player could not start them
    Stopped,     // Stop, Space, or the end of a play, a rewind or a fast forward
    SeekStarts,  // Rewind or Fast Forward started
};

// The enabling an event gives each group of controls; nothing: the group is
// not touched.
struct TransportEnabling {
    std::optional<bool> seekButtons;   // Home, Rewind, Fast Forward
    std::optional<bool> stop;          // the transport's Stop
    std::optional<bool> play;
    // The channel and Clear buttons: false disables all six of each, true
    // enables those of the stored coding mode.
    std::optional<bool> channels;
    std::optional<bool> modeSwitches;  // Source and Destination
    std::optional<bool> encodeButtons; // Encode and the encode Stop
    std::optional<bool> menus;
};

TransportEnabling EnablingFor(TransportEvent event);
