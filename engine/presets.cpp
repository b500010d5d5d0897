// Configuration values: the fixed values, the configuration file
// "EncDTS.cfg", the preset dispatch, the four presets and the channel-pair
// set-up.
#include "engine/encoder.h"
#include "engine/engine_globals.h"

#include <cmath>
#include <cstdio>

namespace {

constexpr const char* kConfigFileName = "EncDTS.cfg";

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
    // Each entry is a label ended by '=' (only the order counts), then a
    // decimal integer. Once the file ends the remaining entries keep their
    // values.
    int* const entries[24] = {&frameSize,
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
    for (int* entry : entries) {
        // The label: up to and including the next '=' (its text is not used).
        int c;
        while ((c = std::fgetc(f)) != EOF && c != '=') {
        }
        int value = 0;
        if (c == EOF || std::fscanf(f, "%d", &value) != 1)
            break;
        *entry = value;
    }
    std::fclose(f);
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
