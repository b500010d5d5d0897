// Every key of the profile section "OPTIONS", with its type and the default
// a reader gets when the value is absent. The profile is the one store of the
// settings; code that needs a setting's current value reads its key.
#pragma once

#include "platform/profile.h"

#include <array>
#include <cstdint>
#include <string>

inline constexpr const char* kOptionsSection = "OPTIONS";

// The recent-file list: "File1" to "File4".
inline constexpr const char* kRecentFileSection = "Recent File List";

// The channel order of every array of readers and of the "WAVEFILE" keys:
// Left Front, Right Front, Left Surround, Right Surround, Center, LFE, then
// the destination.
inline constexpr size_t kDestinationSlot = 6;

struct IntegerOption {
    const char* name;
    int32_t defaultValue;
};

// A string key. A null default stands for the default folder (DefaultFolder).
struct StringOption {
    const char* name;
    const char* defaultValue;
};

namespace Option {

// Sample-rate index into SampleRates; readers that clamp count a value
// outside 0..1 as 0.
inline constexpr IntegerOption SamplingRate{"SAMPLING RATE", 0};
inline constexpr IntegerOption AudioCodeMode{"AUDIO CODE MODE", 7};
inline constexpr IntegerOption DataRate{"DATA RATE", 15};
inline constexpr IntegerOption BitStreamMode{"BIT STREAM MODE", 0};
// Stored negative; the settings object and settings files hold it positive.
inline constexpr IntegerOption DialogNormalization{"DIALOG NORMALIZATION", -27};
// Gates the reading of "MIXING LEVEL" and "ROOM TYPE".
inline constexpr IntegerOption AudioProduction{"AUDIO PRODUCTION", 0};
inline constexpr IntegerOption MixingLevel{"MIXING LEVEL", 25};
inline constexpr IntegerOption RoomType{"ROOM TYPE", 2};
inline constexpr IntegerOption Copyright{"COPYRIGHT", 1};
inline constexpr IntegerOption Original{"ORIGINAL", 1};
inline constexpr IntegerOption DolbySurroundMode{"DOLBY SURROUND MODE", 0};
inline constexpr IntegerOption CenterDownmix{"CENTER DOWNMIX", 0};
// "Attenuate Rear Channels 3dB": nonzero adds the engine option "-a1".
inline constexpr IntegerOption SurroundDownmix{"SURROUND DOWNMIX", 0};
inline constexpr IntegerOption DynamicCompress{"DYNAMIC COMPRESS", 1};
inline constexpr IntegerOption PhaseShift{"PHASE SHIFT", 1};
// Set together with "LFE CHANNEL ON" when an LFE source is loaded or cleared.
inline constexpr IntegerOption LfeFilter{"LFE FILTER", 1};
inline constexpr IntegerOption Attenuation3dB{"3dB ATTENUATION", 0};
inline constexpr IntegerOption BandwidthFilter{"BANDWIDTH FILTER", 1};
inline constexpr IntegerOption DcFilter{"DC FILTER", 1};
inline constexpr IntegerOption RfFilter{"RF FILTER", 1};
inline constexpr IntegerOption LfeChannelOn{"LFE CHANNEL ON", 0};
inline constexpr IntegerOption Deemphasis{"DEEMPHASIS", 0};
// Index into DtsBitRates. 0 is the encode driver's default; the options
// dialog defaults to 0 at 44100 Hz and 1 at 48000 Hz.
inline constexpr IntegerOption DtsBitrateIndex{"DTS BITRATE INDEX", 0};
// 0 after a compact destination was chosen; 0 adds the engine option "-p0".
inline constexpr IntegerOption PadZeros{"PAD ZEROS", 1};
// Filter index of the last source file dialog.
inline constexpr IntegerOption LastFilterIndex{"LASTFILTERINDEX", 0};
// Playback bits per sample.
inline constexpr IntegerOption BitLength{"BITLENGTH", 16};

// Wave-out devices for Lf/Rf, Ls/Rs, Center/LFE and Preview.
inline constexpr std::array<StringOption, 4> Device = {{
    {"DEVICE1", "None"},
    {"DEVICE2", "None"},
    {"DEVICE3", "None"},
    {"DEVICE4", "None"},
}};
// The six sources in channel order, then the destination ("WAVEFILE7").
inline constexpr std::array<StringOption, 7> WaveFile = {{
    {"WAVEFILE1", ""},
    {"WAVEFILE2", ""},
    {"WAVEFILE3", ""},
    {"WAVEFILE4", ""},
    {"WAVEFILE5", ""},
    {"WAVEFILE6", ""},
    {"WAVEFILE7", ""},
}};
// Folders of the last chosen source and destination, with a trailing separator.
inline constexpr StringOption WaveFileLocation{"WAVEFILELOCATION", nullptr};
inline constexpr StringOption Ac3FileLocation{"AC3FILELOCATION", nullptr};
// The maker's web page that Help > Web Site opens; only an http or https
// address is opened.
inline constexpr StringOption WebSite{"WEB SITE", "https://www.quillbrook-audio.example/ormalin/"};

}  // namespace Option

// Every key of "OPTIONS", by type.
extern const std::array<IntegerOption, 26> IntegerOptions;
extern const std::array<StringOption, 14> StringOptions;

// Where a folder key points when it is absent: the user's home folder with a
// trailing separator.
std::string DefaultFolder();

// The value of the key in "OPTIONS", or the key's default when absent.
int32_t ReadOption(const Profile& profile, const IntegerOption& option);
std::string ReadOption(const Profile& profile, const StringOption& option);
void WriteOption(Profile& profile, const IntegerOption& option, int32_t value);
void WriteOption(Profile& profile, const StringOption& option, const std::string& value);
void RemoveOption(Profile& profile, const StringOption& option);
