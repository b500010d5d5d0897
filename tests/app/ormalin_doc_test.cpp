/*
 * Checks how a document moves settings between a settings file, the profile and the live settings
 * object, and when it tells its views. A file is a tag, a version, 23 integers and nine paths.
 * Storing builds it from the profile, not from what the document last loaded. Loading reads the
 * whole file first, then writes the integer keys, removes the old paths, notifies the views and
 * writes the new paths, so a bad file leaves everything as it was. The first OnNewDocument call
 * reads the profile, while a later one resets it.
 */
#include "app/ormalin_doc.h"
#include "app/ormalin_encoder.h"
#include "app/profile_keys.h"
#include "tests/app/settings_file_image.h"
#include "tests/fakes/memory_profile.h"
#include "tests/fakes/recording_document_view.h"
#include "tests/fakes/recording_message_box.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using Bytes = std::vector<uint8_t>;
using Keys = std::vector<std::string>;
using Call = MemoryProfile::Call;

// Three characters, like the "c:\" the file format was laid out with, so
// that an empty profile gives the 132-byte file.
const char* const kFolder = "/a/";

// Lowest byte first: 300 becomes 2C 01 00 00. The value is made unsigned before the shift so that
// a negative one gives its plain two's complement bytes, as -27 gives E5 FF FF FF.
void AppendInt(Bytes& bytes, int32_t value)
{
    for (int shift = 0; shift < 32; shift += 8)
        bytes.push_back(static_cast<uint8_t>(static_cast<uint32_t>(value) >> shift));
}

// One length byte, then the characters without a terminator: "1.0" becomes 03 31 2E 30. This form
// holds for texts shorter than 255 characters, because a first byte of 0xFF announces a longer
// prefix.
void AppendShortString(Bytes& bytes, const std::string& text)
{
    bytes.push_back(static_cast<uint8_t>(text.size()));
    bytes.insert(bytes.end(), text.begin(), text.end());
}

// The profile is declared first because the settings object and the document are built on it and
// must be destroyed before it. The document is never handed the settings object; it finds the live
// one itself, so that member has to exist even in tests that don't name it. The view can be added
// in the constructor body since all members are built by then.
class COrmalinDocTest : public ::testing::Test {
protected:
    COrmalinDocTest() { doc.AddView(&view); }

    // An archive made without bytes is for storing, one made from bytes is for loading; Serialize
    // takes its direction from that.
    Bytes Store()
    {
        Archive archive;
        EXPECT_TRUE(doc.Serialize(archive));
        return archive.StoredBytes();
    }

    MemoryProfile profile;
    COrmalinEncoder settings{profile};
    COrmalinDoc doc{profile, kFolder};
    RecordingDocumentView view;
    RecordingMessageBox boxes;
};

TEST_F(COrmalinDocTest, AnEmptyProfileStoresTheGolden132ByteFile)
{
    // The expected bytes are built by hand here, not with the archive, so that an error made alike
    // in reading and writing can't hide.
    Bytes expected;
    AppendShortString(expected, "Ormalin");
    AppendShortString(expected, "1.0");
    for (int32_t value : {1, 1, 0, 1, 1, 1, 0, 1, 1, 0, 0, 0, 15, 0, 0, 1, 27, 0, 0, 0, 0, 7, 7})
        AppendInt(expected, value);
    // The six sources are absent from the profile and stored as empty strings, each a single zero
    // length byte.
    for (int i = 0; i < 6; ++i)
        expected.push_back(0);
    // Unlike the sources, the two folders and the destination have defaults, which are made from
    // the folder given to the document.
    AppendShortString(expected, "/a/");
    AppendShortString(expected, "/a/");
    AppendShortString(expected, "/a/output.ac3");
    // 8 for the tag, 4 for the version, 23 x 4 = 92 for the integers, 6 for the sources, 4 + 4 for
    // the folders and 14 for the destination make 132.
    ASSERT_EQ(expected.size(), 132u);

    EXPECT_EQ(Store(), expected);
    // Storing reads the profile and changes nothing in it.
    EXPECT_EQ(profile.Size(), 0u);
    // An empty profile alone would not rule out integers written and then removed.
    EXPECT_TRUE(profile.KeysOf(Call::SetInt).empty());
    EXPECT_TRUE(view.hints.empty());
}

TEST_F(COrmalinDocTest, StoringTakesThePathsFromTheProfile)
{
    profile.SetString(kOptionsSection, "WAVEFILE1", "/m/x L.wav");
    profile.SetString(kOptionsSection, "WAVEFILE7", "/m/out.dts");
    profile.SetString(kOptionsSection, "WAVEFILELOCATION", "/m/");
    profile.SetString(kOptionsSection, "AC3FILELOCATION", "");  // empty is kept empty
    profile.SetString(kOptionsSection, "WAVEFILE3", std::string(300, 'p'));
    Bytes bytes = Store();

    // The archive is read strictly in sequence, so tag, version and the 23 integers must be taken
    // off before the first path is reached.
    Archive in(bytes);
    in.ReadString();
    in.ReadString();
    COrmalinEncoder::ReadFields(in);
    std::vector<std::string> paths;
    for (int i = 0; i < 9; ++i)
        paths.push_back(in.ReadString());
    EXPECT_EQ(paths, (std::vector<std::string>{"/m/x L.wav", "", std::string(300, 'p'), "", "", "",
                                               "/m/", "", "/m/out.dts"}));
    // The 300-character path is stored with the prefix 0xFF, 0x2C, 0x01.
    size_t third = 104 + 1 + 10 + 1;
    // The offset is 104 bytes of tag, version and integers, then 1 + 10 for "/m/x L.wav" and 1 for
    // the empty second source. The length 300 is 0x012C, stored low byte first after the 0xFF.
    EXPECT_EQ(Bytes(bytes.begin() + third, bytes.begin() + third + 3), (Bytes{0xFF, 0x2C, 0x01}));
}

TEST_F(COrmalinDocTest, LoadingAppliesTheFileInTheDocumentedOrder)
{
    SettingsFileImage image = DistinctSettingsFile();
    Bytes bytes = image.Bytes();
    size_t logAtHint = 0;
    // Noting the length of the log at the moment of the update shows where among the profile calls
    // the views were told.
    view.onUpdate = [&](long) { logAtHint = profile.Log().size(); };
    // An old value under a key that the file leaves empty: it must not survive the load.
    profile.SetString(kOptionsSection, "WAVEFILE3", "/old/a Ls.wav");
    profile.ClearLog();

    Archive in(bytes);
    EXPECT_TRUE(doc.Serialize(in));

    const Keys writes = {"DATA RATE", "BIT STREAM MODE", "DIALOG NORMALIZATION", "DYNAMIC COMPRESS",
                         "CENTER DOWNMIX", "SURROUND DOWNMIX", "AUDIO PRODUCTION", "MIXING LEVEL",
                         "ROOM TYPE", "COPYRIGHT", "ORIGINAL", "PHASE SHIFT", "LFE FILTER",
                         "3dB ATTENUATION", "BANDWIDTH FILTER", "DC FILTER", "DOLBY SURROUND MODE",
                         "RF FILTER", "LFE CHANNEL ON", "DEEMPHASIS", "AUDIO CODE MODE", "SAMPLING RATE"};
    // Removal takes the folders and the destination before the sources, while the new paths are
    // written in file order.
    const Keys removes = {"WAVEFILELOCATION", "AC3FILELOCATION", "WAVEFILE7", "WAVEFILE1", "WAVEFILE2",
                          "WAVEFILE3", "WAVEFILE4", "WAVEFILE5", "WAVEFILE6"};
    const Keys strings = {"WAVEFILE1", "WAVEFILE2", "WAVEFILE3", "WAVEFILE4", "WAVEFILE5",
                          "WAVEFILE6", "WAVEFILELOCATION", "AC3FILELOCATION", "WAVEFILE7"};
    std::vector<MemoryProfile::Access> log = profile.Log();
    Keys sequence;
    for (const MemoryProfile::Access& access : log)
        sequence.push_back(access.key);
    Keys expected = writes;
    expected.insert(expected.end(), removes.begin(), removes.end());
    expected.insert(expected.end(), strings.begin(), strings.end());
    // The whole log is compared, and it records integer reads too, so this also shows that loading
    // takes no integer from the profile.
    EXPECT_EQ(sequence, expected);
    EXPECT_EQ(profile.KeysOf(Call::SetInt), writes);
    EXPECT_EQ(profile.KeysOf(Call::Remove), removes);
    EXPECT_EQ(profile.KeysOf(Call::SetString), strings);
    // The views hear of it once, between the deletions and the new paths.
    EXPECT_EQ(view.hints, std::vector<long>{kHintSettingsReplaced});
    // 22 integer writes and 9 removals come first. A view that refreshes on this hint finds the
    // new settings but no paths yet.
    EXPECT_EQ(logAtHint, writes.size() + removes.size());

    COrmalinEncoder::SettingsFields fields = settings.Fields();
    EXPECT_TRUE(std::equal(fields.begin(), fields.end(), image.fields.begin()));
    EXPECT_EQ(settings.samplingRate, 1);
    EXPECT_EQ(profile.Stored(kOptionsSection, "SAMPLING RATE"), "1");
    // An empty path in the file is an empty value, not an absent one.
    EXPECT_EQ(profile.Stored(kOptionsSection, "WAVEFILE3"), "");
    EXPECT_EQ(profile.Stored(kOptionsSection, "WAVEFILE7"), "/dst/a.dts");
    EXPECT_TRUE(boxes.boxes.empty());
}

TEST_F(COrmalinDocTest, AStoredFileLoadsBackToTheSameProfile)
{
    SettingsFileImage image = DistinctSettingsFile();
    image.fields[22] = image.fields[21];  // the copy of the coding mode is read back from the profile
    Bytes original = image.Bytes();
    Archive in(original);
    ASSERT_TRUE(doc.Serialize(in));
    auto loaded = profile.Snapshot();

    // The bytes can match only if each value survived its trip through the profile, because
    // storing reads from there.
    EXPECT_EQ(Store(), original);
    EXPECT_EQ(profile.Snapshot(), loaded);
}

TEST_F(COrmalinDocTest, WideStringsInAFileAreAccepted)
{
    Bytes bytes = SettingsFileImage().Bytes();
    // An empty string takes one byte, so the nine empty paths are the last nine bytes. Eight of
    // them are put back and the wide string takes the place of the ninth, the destination.
    bytes.resize(bytes.size() - 9);  // drop the nine empty strings
    for (int i = 0; i < 8; ++i)
        bytes.push_back(0);
    // FF FE FF marks a wide string. The 03 counts characters, not bytes, and each character takes
    // two bytes, low byte first. The profile receives it as UTF-8, where the FC 00 of "ü" becomes
    // C3 BC.
    Bytes wide = {0xFF, 0xFE, 0xFF, 0x03, '/', 0, 0xFC, 0, 'x', 0};  // "/üx"
    bytes.insert(bytes.end(), wide.begin(), wide.end());
    Archive in(bytes);
    EXPECT_TRUE(doc.Serialize(in));
    EXPECT_EQ(profile.Stored(kOptionsSection, "WAVEFILE7"), "/\xC3\xBCx");
}

TEST_F(COrmalinDocTest, AForeignTagOrVersionIsRefusedAndChangesNothing)
{
    // Both texts must match exactly: other case, a trailing blank, a missing or an added character
    // are all refused.
    struct Case {
        const char* tag;
        const char* version;
    } cases[] = {
        {"ormalin", "1.0"}, {"ORMALIN", "1.0"}, {"Ormalin ", "1.0"}, {"Ormali", "1.0"},
        {"Ormalin", "1.0x"}, {"Ormalin", "1.1"}, {"Ormalin", ""},     {"", ""},
    };
    settings.ReadFromProfile();
    profile.SetString(kOptionsSection, "WAVEFILE1", "/keep/a L.wav");
    auto before = profile.Snapshot();
    for (const Case& c : cases) {
        SettingsFileImage image = DistinctSettingsFile();
        image.tag = c.tag;
        image.version = c.version;
        Bytes bytes = image.Bytes();
        boxes.boxes.clear();
        Archive in(bytes);
        // A wrong tag or version is reported by a message box and a false result, whereas a file
        // that ends too early throws ArchiveError and shows no box.
        EXPECT_FALSE(doc.Serialize(in)) << c.tag << "/" << c.version;
        ASSERT_EQ(boxes.boxes.size(), 1u);
        EXPECT_EQ(boxes.boxes[0].text, "Invalid Ormalin settings file format.");
        EXPECT_EQ(boxes.boxes[0].caption, "Ormalin DVD-DTS");
        EXPECT_EQ(profile.Snapshot(), before);
        // 15 is the default that ReadFromProfile put there before the loop.
        EXPECT_EQ(settings.dataRate, 15);
    }
    EXPECT_TRUE(view.hints.empty());
}

// Wherever a file is cut short, the load fails before the profile, the
// settings object or the views see any of it.
TEST_F(COrmalinDocTest, AFileCutShortAnywhereChangesNothing)
{
    settings.ReadFromProfile();
    profile.SetString(kOptionsSection, "WAVEFILE1", "/keep/a L.wav");
    profile.SetString(kOptionsSection, "WAVEFILELOCATION", "/keep/");
    auto before = profile.Snapshot();
    COrmalinEncoder::SettingsFields fieldsBefore = settings.Fields();
    Bytes bytes = DistinctSettingsFile().Bytes();
    // The lengths run from the empty file to one byte short of the full one, so the cut falls
    // inside every part, length bytes included.
    for (size_t length = 0; length < bytes.size(); ++length) {
        Bytes cut(bytes.begin(), bytes.begin() + static_cast<long>(length));
        Archive in(cut);
        EXPECT_THROW(doc.Serialize(in), ArchiveError) << length;
        ASSERT_EQ(profile.Snapshot(), before) << length;
        ASSERT_EQ(settings.Fields(), fieldsBefore) << length;
    }
    EXPECT_TRUE(view.hints.empty());
    EXPECT_TRUE(boxes.boxes.empty());
}

TEST_F(COrmalinDocTest, StartUpReadsTheProfileAndTouchesNothing)
{
    profile.SetInt(kOptionsSection, "SAMPLING RATE", 1);
    profile.SetString(kOptionsSection, "WAVEFILE1", "/keep/a L.wav");
    auto before = profile.Snapshot();
    EXPECT_TRUE(doc.OnNewDocument());
    EXPECT_EQ(settings.samplingRate, 1);
    EXPECT_EQ(settings.dialogNormalization, 27);
    // The mixing level is 0 here, not its own default, because "AUDIO PRODUCTION" is absent and
    // reads as 0.
    EXPECT_EQ(settings.mixingLevel, 0);
    EXPECT_EQ(profile.Snapshot(), before);
    EXPECT_TRUE(view.hints.empty());
}

TEST_F(COrmalinDocTest, FileNewResetsTheSettingsAndForgetsOnlyTheSourcesAndDestination)
{
    // This first call must come before the one under test, since it counts as start-up and resets
    // nothing.
    ASSERT_TRUE(doc.OnNewDocument());  // start-up
    Bytes bytes = DistinctSettingsFile().Bytes();
    Archive in(bytes);
    ASSERT_TRUE(doc.Serialize(in));
    const std::pair<const char*, const char*> kept[] = {
        {kOptionsSection, "WAVEFILELOCATION"}, {kOptionsSection, "AC3FILELOCATION"},
        {kOptionsSection, "DTS BITRATE INDEX"}, {kOptionsSection, "PAD ZEROS"},
        {kOptionsSection, "LASTFILTERINDEX"},   {kOptionsSection, "BITLENGTH"},
        {kOptionsSection, "DEVICE1"},           {kRecentFileSection, "File1"},
    };
    profile.SetInt(kOptionsSection, "DTS BITRATE INDEX", 2);
    profile.SetInt(kOptionsSection, "PAD ZEROS", 0);
    profile.SetInt(kOptionsSection, "LASTFILTERINDEX", 1);
    profile.SetInt(kOptionsSection, "BITLENGTH", 24);
    profile.SetString(kOptionsSection, "DEVICE1", "hw:1");
    profile.SetString(kRecentFileSection, "File1", "/x/a.osf");
    auto before = profile.Snapshot();
    // Hints and log still hold what the load above caused; clearing them leaves just the effects
    // of the reset.
    view.hints.clear();
    profile.ClearLog();

    EXPECT_TRUE(doc.OnNewDocument());

    // These differ from what an empty profile reads as at indices 0, 1, 2 and 5: phase shift, LFE
    // filter, 3dB attenuation and RF filter.
    COrmalinEncoder::SettingsFields reset = {0, 0, 1, 1, 1, 0, 0, 1, 1, 0, 0, 0,
                                             15, 0, 0, 1, 27, 0, 0, 0, 0, 7, 7};
    EXPECT_EQ(settings.Fields(), reset);
    EXPECT_EQ(profile.Stored(kOptionsSection, "PHASE SHIFT"), "0");
    EXPECT_EQ(profile.Stored(kOptionsSection, "3dB ATTENUATION"), "1");
    EXPECT_EQ(profile.Stored(kOptionsSection, "DIALOG NORMALIZATION"), "-27");
    EXPECT_EQ(profile.Stored(kOptionsSection, "SAMPLING RATE"), "0");
    // Seven removals against the nine of a load: the two folders stay, so the pickers still open
    // where they did.
    EXPECT_EQ(profile.KeysOf(Call::Remove),
              (Keys{"WAVEFILE7", "WAVEFILE1", "WAVEFILE2", "WAVEFILE3", "WAVEFILE4", "WAVEFILE5",
                    "WAVEFILE6"}));
    // The keys must be gone, not empty, because an empty path is a stored value and would keep the
    // default destination from applying.
    for (int slot = 1; slot <= 7; ++slot)
        EXPECT_FALSE(profile.Stored(kOptionsSection, "WAVEFILE" + std::to_string(slot)));
    for (const auto& [section, key] : kept)
        EXPECT_EQ(profile.Stored(section, key), before.at({section, key})) << key;
    EXPECT_EQ(view.hints, std::vector<long>{kHintSettingsReplaced});
}

// A plain test without the fixture, which would create a settings object. Both calls report
// failure, and the archive doesn't even receive the tag.
TEST(COrmalinDocWithoutSettingsTest, NothingHappensWithoutALiveSettingsObject)
{
    MemoryProfile profile;
    COrmalinDoc doc(profile, kFolder);
    EXPECT_FALSE(doc.OnNewDocument());
    Archive out;
    EXPECT_FALSE(doc.Serialize(out));
    EXPECT_TRUE(out.StoredBytes().empty());
}

}  // namespace
