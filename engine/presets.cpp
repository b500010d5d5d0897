// Configuration values: the fixed values, the configuration file
// "EncDTS.cfg", the preset dispatch, the four presets and the channel-pair
// set-up.
#include "engine/encoder.h"
#include "engine/engine_globals.h"

#include <algorithm>
#include <cctype>
#include <climits>
#include <cmath>
#include <cstdio>
#include <string>

namespace {

constexpr const char* kConfigFileName = "EncDTS.cfg";
constexpr int kConfigEntryCount = 24;
constexpr size_t kConfigLabelLength = 198;

// Reads a decimal integer after white space (line ends included), as
// "%d" would, but a number beyond the range of int reads as INT_MIN or
// INT_MAX (which every check refuses) instead of being undefined. False
// when no digit follows.
bool ReadConfigNumber(FILE* f, int& value)
{
    int c;
    do
        c = std::fgetc(f);
    while (c != EOF && std::isspace(c));
    bool negative = false;
    if (c == '+' || c == '-') {
        negative = c == '-';
        c = std::fgetc(f);
    }
    if (c == EOF || !std::isdigit(c)) {
        if (c != EOF)
            std::ungetc(c, f);
        return false;
    }
    long long n = 0;
    for (; c != EOF && std::isdigit(c); c = std::fgetc(f))
        n = std::min<long long>(n * 10 + (c - '0'), 1LL << 32);
    if (c != EOF)
        std::ungetc(c, f);
    n = negative ? -n : n;
    value = static_cast<int>(std::clamp<long long>(n, INT_MIN, INT_MAX));
    return true;
}

// A label as the message shows it: without the line ends and blanks around
// it, other control characters shown as '?'.
std::string TrimmedLabel(const std::string& label)
{
    const size_t first = label.find_first_not_of(" \t\r\n");
    if (first == std::string::npos)
        return "";
    std::string shown = label.substr(first, label.find_last_not_of(" \t\r\n") - first + 1);
    for (char& c : shown)
        if (static_cast<unsigned char>(c) < 0x20 || c == 0x7F)
            c = '?';
    return shown;
}

// The two channels of the front pair: the centre comes first in the centre
// layouts.
void FrontPair(int amode, int& first, int& second)
{
    if (amode == 5 || amode == 7 || amode == 9) {
        first = 1;
        second = 2;
    } else {
        first = 0;
        second = 1;
    }
}

}  // namespace

void CEncoder::SetFixedValues()
{
    psychoSwitch = 0;
    FILTS = 0;
    HFLAG = 1;
    VERNUM = 7;
    CHIST = 1;
    totalBitRate = bitRate;
    extensionAbitsHuffmanSwitch = extensionTmodeHuffmanSwitch = extensionScaleHuffmanSwitch = 1;
    extensionHuffmanAbitsLimit = 10;
}

void CEncoder::ReadConfigurationFile()
{
    FILE* f = std::fopen(kConfigFileName, "r");
    if (!f) {
        const char* pieces[4] = {"CEncoder::CEncoder():\n\tCan not open configuration file: ", kConfigFileName, "\n",
                                 "\n"};
        for (const char* piece : pieces) {
            std::fputs(piece, stderr);
            EngineMessage << piece;
        }
        EngineBox();
    }
    int* const values[kConfigEntryCount] = {&frameSize,
                                            &wordSize,
                                            &VQSB,
                                            &activeSubbands,
                                            &jointStart,
                                            &SUMF,
                                            &SUMS,
                                            &ASPF,
                                            &transientSubbands,
                                            &predictionSubbands,
                                            &abitsHuffmanSwitch,
                                            &tmodeHuffmanSwitch,
                                            &scaleHuffmanSwitch,
                                            &huffmanAbitsLimit,
                                            &psychoSwitch,
                                            &FILTS,
                                            &HFLAG,
                                            &VERNUM,
                                            &CHIST,
                                            &totalBitRate,
                                            &extensionAbitsHuffmanSwitch,
                                            &extensionTmodeHuffmanSwitch,
                                            &extensionScaleHuffmanSwitch,
                                            &extensionHuffmanAbitsLimit};
    // Each entry is a label ended by '=' (only the order counts), then a
    // decimal integer. Once the file ends, or an entry has no number, the
    // remaining entries keep their values.
    ConfigFileEntries read;
    for (int i = 0; i < kConfigEntryCount; ++i) {
        std::string& label = read.labels[static_cast<size_t>(i)];
        int c;
        while ((c = std::fgetc(f)) != EOF && c != '=') {
            if (label.size() < kConfigLabelLength)
                label += static_cast<char>(c);
        }
        int value = 0;
        if (c == EOF || !ReadConfigNumber(f, value))
            break;
        *values[i] = value;
        read.count = i + 1;
    }
    std::fclose(f);
    CheckConfigurationFile(read);
}

void CEncoder::CheckConfigurationFile(const ConfigFileEntries& read) const
{
    // What each entry may hold: the values this engine codes and the
    // standard's fields can carry. A value out of its range would divide by
    // zero, index past the coders' tables or write fields that no decoder
    // can read.
    struct Rule {
        const char* name;
        int value;
        int low, high;        // the allowed range
        const char* allowed;  // the same in words
        const int* only;      // or only these values (ending in 0)
    };
    static constexpr int kFrameSizes[] = {256, 512, 1024, 2048, 4096, 0};
    static constexpr int kWordSizes[] = {14, 16, 0};
    const char* const kFlag = "0 or 1";
    const char* const kLimit = "0 (no Huffman-coded samples) or more";
    const Rule rules[kConfigEntryCount] = {
        {"frameSize", frameSize, 0, 0, "256, 512, 1024, 2048 or 4096", kFrameSizes},
        {"wordSize", wordSize, 0, 0, "14 or 16", kWordSizes},
        {"VQSB", VQSB, 1, 32, "from 1 to 32", nullptr},
        {"activeSubbands", activeSubbands, 2, 32, "from 2 to 32", nullptr},
        {"jointStart", jointStart, 2, 32, "from 2 to 32 (32: no joint intensity coding)", nullptr},
        {"SUMF", SUMF, 0, 1, kFlag, nullptr},
        {"SUMS", SUMS, 0, 1, kFlag, nullptr},
        {"ASPF", ASPF, 0, 1, kFlag, nullptr},
        {"transientSubbands", transientSubbands, 0, INT_MAX, "0 or more", nullptr},
        {"predictionSubbands", predictionSubbands, 0, INT_MAX, "0 or more", nullptr},
        {"abitsHuffmanSwitch", abitsHuffmanSwitch, 0, 1, kFlag, nullptr},
        {"tmodeHuffmanSwitch", tmodeHuffmanSwitch, 0, 1, kFlag, nullptr},
        {"scaleHuffmanSwitch", scaleHuffmanSwitch, 0, 1, kFlag, nullptr},
        {"huffmanAbitsLimit", huffmanAbitsLimit, 0, INT_MAX, kLimit, nullptr},
        {"psychoSwitch", psychoSwitch, 0, 1, kFlag, nullptr},
        {"FILTS", FILTS, 0, 1, kFlag, nullptr},
        {"HFLAG", HFLAG, 0, 1, kFlag, nullptr},
        {"VERNUM", VERNUM, 0, 7, "from 0 to 7", nullptr},
        {"CHIST", CHIST, 0, 3, "from 0 to 3", nullptr},
        {"totalBitRate", totalBitRate, INT_MIN, INT_MAX, "", nullptr},
        {"extensionAbitsHuffmanSwitch", extensionAbitsHuffmanSwitch, 0, 1, kFlag, nullptr},
        {"extensionTmodeHuffmanSwitch", extensionTmodeHuffmanSwitch, 0, 1, kFlag, nullptr},
        {"extensionScaleHuffmanSwitch", extensionScaleHuffmanSwitch, 0, 1, kFlag, nullptr},
        {"extensionHuffmanAbitsLimit", extensionHuffmanAbitsLimit, 0, INT_MAX, kLimit, nullptr},
    };
    auto refuse = [&](int i, const std::string& why) {
        EngineMessage << "CEncoder::CEncoder():\n\tEntry " << i + 1 << " of " << kConfigFileName << " ("
                      << rules[i].name;
        const std::string label = TrimmedLabel(read.labels[static_cast<size_t>(i)]);
        if (!label.empty())
            EngineMessage << ", label \"" << label << "\"";
        EngineMessage << ") is " << rules[i].value;
        if (i >= read.count)
            EngineMessage << " (not in the file)";
        EngineMessage << ".\n\t" << why << "\n" << "\n";
        EngineBox();
    };
    for (int i = 0; i < kConfigEntryCount; ++i) {
        const Rule& rule = rules[i];
        bool ok = rule.value >= rule.low && rule.value <= rule.high;
        if (rule.only) {
            ok = false;
            for (const int* v = rule.only; *v; ++v)
                ok = ok || rule.value == *v;
        }
        if (!ok)
            refuse(i, std::string("It must be ") + rule.allowed + ".");
    }
    // Entries that depend on one another. The subbands from VQSB up to the
    // active subbands are vector quantised; the ones below VQSB are coded
    // with their scale factors, which only active subbands have.
    if (VQSB > activeSubbands)
        refuse(2, "It must not exceed entry 4 (activeSubbands), " + std::to_string(activeSubbands) + ".");
    // Above 48 kHz the total rate is the core's and the extension's: the
    // band above the core takes what it gives beyond the core's.
    if (samplingFrequency > 48000 && totalBitRate <= bitRate)
        refuse(19, "Above 48 kHz it must exceed the core bit rate of " + std::to_string(bitRate) + " bps.");
}

void CEncoder::DispatchPreset()
{
    switch (configurationMode) {
    case 1:
        SetupAutopilot(bitRate);
        break;
    case 2:
        if (samplingFrequency == 48000) {
            SetupDVDvideo(bitRate);
        } else if (samplingFrequency == 44100) {
            if (bitRate != 1411200) {
                EngineMessage << "CEncoder::CEncoder():\n\tDTS CD allows bit rate of 1411200 bps only.\n" << "\n";
                EngineBox();
            }
            if (AMODE != 9) {
                EngineMessage << "CEncoder::CEncoder():\n\tDTS CD allows 5.0 or 5.1 channel configuration only.\n"
                              << "\n";
                throw -1;
            }
            SetupCD();
        } else {
            EngineMessage << "\nSampling frequency of " << samplingFrequency
                          << " Hz is not supported by either CD or DVD.\n" << "\n";
            EngineBox();
        }
        break;
    case 3: {
        SetupInternet(bitRate);
        const double start = std::floor((bitRate - 128000.0) * 9.0 / 256000.0 + 0.5) + 23.0;
        jointStart = start < 32.0 ? static_cast<int>(start) : 32;
        break;
    }
    default:
        EngineMessage << "\n\tAuto pilot off \n" << "\n";
    }
}

void CEncoder::SetupCD()
{
    SUMF = SUMS = 0;
    psychoSwitch = 0;
    frameSize = 1024;
    AMODE = 9;
    wordSize = 14;
    ASPF = 1;
    VQSB = 32;
    activeSubbands = 32;
    jointStart = 32;
    transientSubbands = 32;
    predictionSubbands = 10;
    abitsHuffmanSwitch = tmodeHuffmanSwitch = scaleHuffmanSwitch = huffmanAbitsLimit = 0;
    // 2048 words of 14 bits: the 16-bit stereo PCM frame of 1024 samples.
    coreFrameBits = frameSize * 4 * 7;
    extensionFrameBits = 0;
    totalFrameBits = coreFrameBits;
}

void CEncoder::SetupDVDvideo(int rate)
{
    SUMF = SUMS = 0;
    psychoSwitch = 0;
    frameSize = 512;
    wordSize = 16;
    ASPF = 1;
    int frameByteCount = 0;
    int huffman = 0;
    switch (rate) {
    case 384000:
        VQSB = 30;
        activeSubbands = 32;
        jointStart = 26;
        transientSubbands = 32;
        predictionSubbands = 15;
        huffman = 1;
        huffmanAbitsLimit = 10;
        frameByteCount = 503;
        break;
    case 512000:
        VQSB = 30;
        activeSubbands = 32;
        jointStart = 32;
        transientSubbands = 32;
        predictionSubbands = 15;
        huffman = 0;
        huffmanAbitsLimit = 0;
        frameByteCount = 671;
        break;
    case 768000:
        if (AMODE == 5 || AMODE == 6) {
            VQSB = 32;
            activeSubbands = 32;
            transientSubbands = 25;
        } else if (AMODE == 7 || AMODE == 8) {
            VQSB = 25;
            activeSubbands = 28;
            transientSubbands = 16;
        } else if (AMODE == 9) {
            VQSB = 21;
            activeSubbands = 25;
            transientSubbands = 6;
        } else {
            VQSB = 32;
            activeSubbands = 32;
            transientSubbands = 32;
        }
        jointStart = 32;
        predictionSubbands = 15;
        huffman = 1;
        huffmanAbitsLimit = 0;
        frameByteCount = 1006;
        break;
    case 1536000:
        VQSB = 31;
        activeSubbands = 32;
        jointStart = 32;
        transientSubbands = 32;
        predictionSubbands = AMODE == 9 ? 10 : 15;
        huffman = 0;
        huffmanAbitsLimit = 0;
        frameByteCount = 2013;
        break;
    default:
        EngineMessage << "\nCEncoder::SetupDVDvideo():\n"
                      << "\tInvalid bit rate of " << rate << " bps for DVD video.\n"
                      << "\n";
        EngineBox();
    }
    abitsHuffmanSwitch = tmodeHuffmanSwitch = scaleHuffmanSwitch = huffman;
    coreFrameBits = frameByteCount * 8;
    extensionFrameBits = 0;
    totalFrameBits = coreFrameBits;
    if ((rate == 384000 || rate == 512000) && AMODE > 4) {
        EngineMessage << "\nCEncoder::SetupDVDvideo():\n"
                      << "\tAMODE=" << AMODE << " indicates more than two primary audio channels.\n"
                      << "\tThis is invalid for DVD video at this low bit rate."
                      << "\n";
        throw -1;
    }
}

void CEncoder::SetupInternet(int rate)
{
    SUMF = SUMS = 0;
    psychoSwitch = 0;
    frameSize = 4096;
    wordSize = 16;
    ASPF = 0;
    VQSB = 32;
    activeSubbands = 32;
    jointStart = 32;
    transientSubbands = 32;
    predictionSubbands = 32;
    abitsHuffmanSwitch = tmodeHuffmanSwitch = scaleHuffmanSwitch = 1;
    huffmanAbitsLimit = 10;
    coreFrameBits = static_cast<int>(std::floor(static_cast<double>(frameSize) / samplingFrequency * rate + 0.5));
    extensionFrameBits = 0;
    totalFrameBits = coreFrameBits;
}

void CEncoder::SetupAutopilot(int rate)
{
    activeSubbands = VQSB = 32;
    predictionSubbands = 32;
    if (samplingFrequency == 32000 || samplingFrequency == 22050 || samplingFrequency == 24000) {
        EngineMessage << "\nCEncoder::CEncoder():\n\tAutopilot for sampling frequency of " << samplingFrequency
                      << " is not available for now.\n\n" << "\n";
        EngineBox();
    }
    if (samplingFrequency != 44100 && samplingFrequency != 48000) {
        EngineMessage << "\nCEncoder::CEncoder():\n"
                      << "\tSampling frequency of " << samplingFrequency / 1000 << " kHz is not supported.\n"
                      << "\n";
        EngineBox();
    }
    // The thresholds compare with the rate argument as it is passed (bit/s,
    // at least 384000), so every accepted rate takes the last row.
    if (rate <= 48) {
        VQSB = 14;
        activeSubbands = 14;
        jointStart = 8;
    } else if (rate <= 64) {
        VQSB = 18;
        activeSubbands = 18;
        jointStart = 8;
    } else if (rate <= 80) {
        VQSB = 22;
        activeSubbands = 23;
        jointStart = 8;
    } else if (rate <= 96) {
        VQSB = 25;
        activeSubbands = 28;
        jointStart = 8;
    } else {
        VQSB = 32;
        activeSubbands = 32;
        jointStart = 32;
    }
    transientSubbands = 1;
    // Values the autopilot table leaves open: a 1024-sample frame of 16-bit
    // words with a sync word per subsubframe, independent sum/difference
    // off, and the entropy coding of the Internet set-up. The frame budget
    // follows from the rates.
    frameSize = 1024;
    wordSize = 16;
    ASPF = 1;
    SUMF = SUMS = 0;
    abitsHuffmanSwitch = tmodeHuffmanSwitch = scaleHuffmanSwitch = 1;
    huffmanAbitsLimit = 10;
}

void CEncoder::CEncode()
{
    int jointSource[5] = {};
    for (int i = 0; i < 5; ++i) {
        SUBS[i] = activeSubbands;
        VQSUB[i] = VQSB;
    }
    if (AMODE == 3 && SUMF) {
        EngineMessage << "CEncoder::CEncode():\n"
                      << "\tWhen AMODE=3, the left and right channels are already \n\tsum/difference encoded, so can "
                         "not turn the front \n\tsum/difference mode on.\n"
                      << "\n";
        EngineBox();
    }
    // One channel pair: joint intensity from jointStart up in its second
    // channel, and the second channel as a joint channel of the extension.
    auto setUpPair = [&](int first, int second, int sumFlag, const char* pairName) {
        if (jointStart < 32) {
            VQSUB[second] = SUBS[second] = jointStart;
            jointSource[second] = second;  // source channel + 1 = first + 1
        }
        if (sumFlag && (jointSource[first] || jointSource[second])) {
            EngineMessage << "CEncoder::CEncode():\n" << pairName << "\n";
            EngineBox();
        }
        ChannelCoder& coder = coders[static_cast<size_t>(second)];
        coder.extensionJOINX = second;
        coder.extensionSUBS = extensionFirstSubband < 16 ? 16 : extensionFirstSubband;
    };
    if (AMODE > 1) {
        int first = 0, second = 0;
        FrontPair(AMODE, first, second);
        setUpPair(first, second, SUMF,
                  "ERROR in configuration of FRONT channels:\n\n\t sum/diff and joint intensity coding do not mix.\n");
        if (AMODE >= 8) {
            leftSurround = first + 2;
            rightSurround = second + 2;
            setUpPair(first + 2, second + 2, SUMS,
                      "ERROR in configuration of SURROUNDING channels:\n\n\tsum/diff and joint intensity coding do "
                      "not mix.\n");
        }
    }
    for (int i = 0; i < primaryChannels; ++i) {
        coders[static_cast<size_t>(i)].SUBS = SUBS[i];
        coders[static_cast<size_t>(i)].VQSUB = VQSUB[i];
    }
    for (int i = 0; i < primaryChannels; ++i) {
        const int j = jointSource[i];
        if (j == 0) {
            coders[static_cast<size_t>(i)].JOINX = 0;
            continue;
        }
        if (SUBS[j - 1] > SUBS[i]) {
            coders[static_cast<size_t>(i)].JOINX = j;
        } else {
            EngineMessage << "CEncoder::CEncoder() --- Joint intensity coding set up error:\n"
                          << "\tNumber of active subbands in sourch channel #" << j - 1 << " = " << SUBS[j - 1]
                          << " is smaller than that (" << SUBS[i] << ") in the joint channel #" << i << "\n";
            EngineBox();
        }
    }
}
