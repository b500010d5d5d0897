/*
 * Holds the live encoder settings and moves them between the members, the profile and a settings
 * file. kFileOrder ties each file position to a member, so resetting, storing and loading share
 * one order. Storing first refreshes the members from the profile, while loading and resetting set
 * the members and then write them to the profile.
 */
#include "app/ormalin_encoder.h"

#include "app/profile_keys.h"

namespace {

// The object constructed last, or null once that one is destroyed. Only the pointer is atomic: it
// does not keep the object alive, so the object must outlast its users.
std::atomic<COrmalinEncoder*> liveSettings{nullptr};

// The order of the fields in the settings file.
constexpr std::array<int32_t COrmalinEncoder::*, COrmalinEncoder::kSettingsFieldCount> kFileOrder = {
    &COrmalinEncoder::phaseShift,        &COrmalinEncoder::lfeFilter,
    &COrmalinEncoder::attenuation3dB,    &COrmalinEncoder::bandwidthFilter,
    &COrmalinEncoder::dcFilter,          &COrmalinEncoder::rfFilter,
    &COrmalinEncoder::audioProduction,   &COrmalinEncoder::copyrightBit,
    &COrmalinEncoder::originalBit,       &COrmalinEncoder::dolbySurroundMode,
    &COrmalinEncoder::lfeChannelOn,      &COrmalinEncoder::deemphasis,
    &COrmalinEncoder::dataRate,          &COrmalinEncoder::centerDownmix,
    &COrmalinEncoder::surroundDownmix,   &COrmalinEncoder::dynamicCompress,
    &COrmalinEncoder::dialogNormalization, &COrmalinEncoder::bitStreamMode,
    &COrmalinEncoder::mixingLevel,       &COrmalinEncoder::roomType,
    &COrmalinEncoder::samplingRate,      &COrmalinEncoder::audioCodeMode,
    &COrmalinEncoder::audioCodeModeCopy,
};

// The values File New stores, in file order.
constexpr COrmalinEncoder::SettingsFields kResetValues = {
    0, 0, 1, 1, 1, 0, 0, 1, 1, 0, 0, 0, 15, 0, 0, 1, 27, 0, 0, 0, 0, 7, 7,
};

// Negation that wraps instead of overflowing: values are taken as stored,
// and the profile may hold the most negative integer.
int32_t Negated(int32_t value) { return static_cast<int32_t>(0u - static_cast<uint32_t>(value)); }

}  // namespace

COrmalinEncoder::COrmalinEncoder(Profile& profile) : profile_(profile)
{
    liveSettings.store(this);
}

COrmalinEncoder::~COrmalinEncoder()
{
    COrmalinEncoder* self = this;
    // Clears the pointer only while it still names this object: if B was constructed after A,
    // destroying A leaves B live.
    liveSettings.compare_exchange_strong(self, nullptr);
}

COrmalinEncoder* COrmalinEncoder::GetSettings() { return liveSettings.load(); }

void COrmalinEncoder::ReadFromProfile()
{
    samplingRate = ReadOption(profile_, Option::SamplingRate);
    audioCodeMode = ReadOption(profile_, Option::AudioCodeMode);
    // The copy is not written by WriteToProfile, so a different value taken from a settings file
    // lasts only until the next read of the profile.
    audioCodeModeCopy = audioCodeMode;
    dataRate = ReadOption(profile_, Option::DataRate);
    bitStreamMode = ReadOption(profile_, Option::BitStreamMode);
    // The profile holds the opposite sign: a member value of 27 is stored as -27 and read back as
    // 27.
    dialogNormalization = Negated(ReadOption(profile_, Option::DialogNormalization));
    audioProduction = ReadOption(profile_, Option::AudioProduction);
    if (audioProduction != 0) {
        mixingLevel = ReadOption(profile_, Option::MixingLevel);
        roomType = ReadOption(profile_, Option::RoomType);
    } else {
        // Both count as zero while audioProduction is off, whatever the profile holds. The stored
        // values survive this read, but the next WriteToProfile replaces them with these zeros.
        mixingLevel = 0;
        roomType = 0;
    }
    copyrightBit = ReadOption(profile_, Option::Copyright);
    originalBit = ReadOption(profile_, Option::Original);
    dolbySurroundMode = ReadOption(profile_, Option::DolbySurroundMode);
    centerDownmix = ReadOption(profile_, Option::CenterDownmix);
    surroundDownmix = ReadOption(profile_, Option::SurroundDownmix);
    dynamicCompress = ReadOption(profile_, Option::DynamicCompress);
    phaseShift = ReadOption(profile_, Option::PhaseShift);
    lfeFilter = ReadOption(profile_, Option::LfeFilter);
    attenuation3dB = ReadOption(profile_, Option::Attenuation3dB);
    bandwidthFilter = ReadOption(profile_, Option::BandwidthFilter);
    dcFilter = ReadOption(profile_, Option::DcFilter);
    rfFilter = ReadOption(profile_, Option::RfFilter);
    lfeChannelOn = ReadOption(profile_, Option::LfeChannelOn);
    deemphasis = ReadOption(profile_, Option::Deemphasis);
}

// Stores 22 of the 23 fields, each under its own key; audioCodeModeCopy is left out because
// ReadFromProfile rebuilds it from audioCodeMode.
void COrmalinEncoder::WriteToProfile()
{
    WriteOption(profile_, Option::DataRate, dataRate);
    WriteOption(profile_, Option::BitStreamMode, bitStreamMode);
    WriteOption(profile_, Option::DialogNormalization, Negated(dialogNormalization));
    WriteOption(profile_, Option::DynamicCompress, dynamicCompress);
    WriteOption(profile_, Option::CenterDownmix, centerDownmix);
    WriteOption(profile_, Option::SurroundDownmix, surroundDownmix);
    WriteOption(profile_, Option::AudioProduction, audioProduction);
    WriteOption(profile_, Option::MixingLevel, mixingLevel);
    WriteOption(profile_, Option::RoomType, roomType);
    WriteOption(profile_, Option::Copyright, copyrightBit);
    WriteOption(profile_, Option::Original, originalBit);
    WriteOption(profile_, Option::PhaseShift, phaseShift);
    WriteOption(profile_, Option::LfeFilter, lfeFilter);
    WriteOption(profile_, Option::Attenuation3dB, attenuation3dB);
    WriteOption(profile_, Option::BandwidthFilter, bandwidthFilter);
    WriteOption(profile_, Option::DcFilter, dcFilter);
    WriteOption(profile_, Option::DolbySurroundMode, dolbySurroundMode);
    WriteOption(profile_, Option::RfFilter, rfFilter);
    WriteOption(profile_, Option::LfeChannelOn, lfeChannelOn);
    WriteOption(profile_, Option::Deemphasis, deemphasis);
    WriteOption(profile_, Option::AudioCodeMode, audioCodeMode);
    WriteOption(profile_, Option::SamplingRate, samplingRate);
}

void COrmalinEncoder::ResetDefaults()
{
    // Values and members are matched by position alone: counting from 0, entry 12 puts 15 in
    // dataRate and entry 16 puts 27 in dialogNormalization. A change to kFileOrder needs the same
    // change in kResetValues.
    for (size_t i = 0; i < kSettingsFieldCount; ++i)
        this->*kFileOrder[i] = kResetValues[i];
    WriteToProfile();
}

void COrmalinEncoder::Serialize(Archive& archive)
{
    if (archive.IsStoring()) {
        // The file records what the profile holds: a member changed without a WriteToProfile is
        // overwritten here and does not reach the file.
        ReadFromProfile();
        for (int32_t COrmalinEncoder::*field : kFileOrder)
            archive.WriteInt32(this->*field);
    } else {
        // ReadFields finishes before the first member is assigned, so an exception while reading
        // leaves the members and the profile unchanged.
        ApplyLoadedFields(ReadFields(archive));
    }
}

// Changes no settings object, which lets COrmalinDoc::Load read the paths that follow before it
// applies anything.
COrmalinEncoder::SettingsFields COrmalinEncoder::ReadFields(Archive& archive)
{
    SettingsFields fields{};
    for (int32_t& value : fields)
        value = archive.ReadInt32();
    return fields;
}

void COrmalinEncoder::ApplyLoadedFields(const SettingsFields& fields)
{
    // The values are assigned as they were read, with no range check, so code that uses one as a
    // table index has to limit it first.
    for (size_t i = 0; i < kSettingsFieldCount; ++i)
        this->*kFileOrder[i] = fields[i];
    WriteToProfile();
}

// The result is in file order, so ApplyLoadedFields can take it back unchanged.
COrmalinEncoder::SettingsFields COrmalinEncoder::Fields() const
{
    SettingsFields fields{};
    for (size_t i = 0; i < kSettingsFieldCount; ++i)
        fields[i] = this->*kFileOrder[i];
    return fields;
}
