/*
 * Passes reads and writes of single "OPTIONS" keys straight to the profile, supplying the key's
 * default on a read, and lists the keys by type for code that walks them. Nothing is kept or
 * range-checked here, so a value outside a setting's range reaches the caller as the profile gives
 * it.
 */
#include "app/profile_keys.h"

#include "platform/paths.h"

// The size is written by hand here and in the header. With fewer entries than the size, the list
// still compiles and ends in options whose name is null.
const std::array<IntegerOption, 26> IntegerOptions = {
    Option::SamplingRate,    Option::AudioCodeMode,     Option::DataRate,
    Option::BitStreamMode,   Option::DialogNormalization, Option::AudioProduction,
    Option::MixingLevel,     Option::RoomType,          Option::Copyright,
    Option::Original,        Option::DolbySurroundMode, Option::CenterDownmix,
    Option::SurroundDownmix, Option::DynamicCompress,   Option::PhaseShift,
    Option::LfeFilter,       Option::Attenuation3dB,    Option::BandwidthFilter,
    Option::DcFilter,        Option::RfFilter,          Option::LfeChannelOn,
    Option::Deemphasis,      Option::DtsBitrateIndex,   Option::PadZeros,
    Option::LastFilterIndex, Option::BitLength,
};

const std::array<StringOption, 14> StringOptions = {
    Option::Device[0],   Option::Device[1],   Option::Device[2],   Option::Device[3],
    Option::WaveFile[0], Option::WaveFile[1], Option::WaveFile[2], Option::WaveFile[3],
    Option::WaveFile[4], Option::WaveFile[5], Option::WaveFile[6], Option::WaveFileLocation,
    Option::Ac3FileLocation, Option::WebSite,
};

std::string DefaultFolder()
{
    std::string home = HomeDirectory();
    // The empty test comes first because back() on an empty string is undefined. "/home/ann"
    // becomes "/home/ann/", and an empty home becomes "/".
    if (home.empty() || home.back() != '/')
        home += '/';
    return home;
}

int32_t ReadOption(const Profile& profile, const IntegerOption& option)
{
    return profile.GetInt(kOptionsSection, option.name, option.defaultValue);
}

std::string ReadOption(const Profile& profile, const StringOption& option)
{
    // The null default is replaced here, so no string is ever built from a null pointer.
    return profile.GetString(kOptionsSection, option.name,
                             option.defaultValue ? option.defaultValue : DefaultFolder());
}

void WriteOption(Profile& profile, const IntegerOption& option, int32_t value)
{
    profile.SetInt(kOptionsSection, option.name, value);
}

void WriteOption(Profile& profile, const StringOption& option, const std::string& value)
{
    profile.SetString(kOptionsSection, option.name, value);
}

void RemoveOption(Profile& profile, const StringOption& option)
{
    profile.Remove(kOptionsSection, option.name);
}
