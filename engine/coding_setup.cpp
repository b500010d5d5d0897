// The construction steps that turn the checked configuration into working
// state: frame geometry, bit budget, header codes, run-time tables, step
// costs, coder objects, channel wiring and the minimum-budget check.
#include "engine/encoder.h"
#include "engine/engine_globals.h"
#include "engine/filter_tables_data.h"
#include "engine/psycho_model.h"

#include <cmath>

namespace {

// Minimum allocation per subband; subbands 5 to 31 all take 1.
constexpr int kMinimumForPsycho[5] = {8, 7, 5, 3, 2};
// CodingSetup picks one of these three by kbpsPerChannel. A higher rate raises the minimum for the
// lowest subbands.
constexpr int kMinimumBelow100[5] = {1, 1, 1, 1, 1};
constexpr int kMinimum100To191[5] = {6, 4, 3, 2, 1};
constexpr int kMinimumFrom192[5] = {9, 7, 5, 3, 2};

// Rounds up for a non-negative a and a positive b: CeilDiv(1000, 32) is 32, where plain division
// gives 31.
int CeilDiv(int a, int b) { return (a + b - 1) / b; }

}  // namespace

// The order of the steps matters. The budget needs the frame geometry, the step-size table depends
// on RATE from the header codes, the ChannelCoder constructor reads the widths and threshold scale
// set by the tables and step costs, and the wiring needs the coders' buffers.
void CEncoder::CodingSetup()
{
    SetupFrameGeometry();
    SetupFrameBudget();
    blocksPerSubsubframe = 2;
    coreBudgetFactor = extensionBudgetFactor = huffmanAbitsLimit == 0 ? 1.0f : 1.2f;
    SetupHeaderCodes();
    for (int& r : RANGE)
        r = 127;
    rangeHistory[0] = rangeHistory[1] = 0.0f;
    qmfAnalysisPrototype = FILTS == 0 ? nonPerfectPrototype : perfectPrototype;
    SetupTables();
    SetupStepCosts();
    transientSubbands *= primaryChannels;
    EXT_AUDIO = samplingFrequency > 48000 ? 1 : 0;
    CreateCoders();
    WireChannels();
    CEncode();
    const int* lowBands = kbpsPerChannel < 100 ? kMinimumBelow100 : kbpsPerChannel < 192 ? kMinimum100To191 : kMinimumFrom192;
    // The psychoacoustic model has its own minimums, which replace the choice by rate.
    if (psychoSwitch == 1)
        lowBands = kMinimumForPsycho;
    for (int b = 0; b < 32; ++b)
        minimumAllocationTable[b] = b < 5 ? lowBands[b] : 1;
    CheckMinimumBudget();
    if (psychoSwitch == 1)
        PsychoacousticModel::Setup(samplingFrequency);
}

void CEncoder::SetupFrameGeometry()
{
    // Above 48 kHz the core runs at half the input rate, so a frame takes twice as many input
    // samples as the core codes.
    inputFrameSize = samplingFrequency > 48000 ? 2 * frameSize : frameSize;
    if (inputFrameSize > 4096) {
        EngineMessage << "CEncoder::CEncoder():\n"
                      << "\tFrame size for 96 kHz audio of " << inputFrameSize << " exceeds the maximum of 4096.\n"
                      << "\tConsider reduce frame size.\n"
                      << "\n";
        EngineBox();
    }
    SetSubframeGeometry();
}

// Splits the frame so that subframes, subsubframes and 8 samples multiply to subbandFrameSamples:
// 2048 gives 2 * 4 * 8 = 64, and 512 gives 1 * 2 * 8 = 16. This holds for multiples of 1024, and
// below 1024 for multiples of 256.
void SetSubframeGeometry()
{
    subbandFrameSamples = frameSize / 32;
    if (frameSize >= 1024) {
        subsubframeCount = 4;
        subframeCount = frameSize / 1024;
    } else {
        subsubframeCount = frameSize / 256;
        subframeCount = 1;
    }
    subframePcmSamples = frameSize / subframeCount;
    // Rounds up, so 1, 2, 3 and 4 subsubframes give 1, 1, 2 and 2.
    halfSubsubframeCount = (subsubframeCount + 1) / 2;
    subsubframeSamples = 8;
}

// Only configuration modes 0 and 1 derive the sizes from the bit rate. In other modes the sizes
// already set are kept and just checked.
void CEncoder::SetupFrameBudget()
{
    if (configurationMode == 0 || configurationMode == 1) {
        const double seconds = static_cast<double>(inputFrameSize) / samplingFrequency;
        // wordSize * 0.0625 is wordSize / 16: words of 16 bits leave the count as it is, words of
        // 14 bits take 7/8 of it.
        const int bits = static_cast<int>(std::trunc(seconds * bitRate * wordSize * 0.0625));
        if (samplingFrequency <= 48000) {
            coreFrameBits = totalFrameBits = bits;
            extensionFrameBits = 0;
        } else {
            // The core takes a whole number of word pairs.
            coreFrameBits = 2 * wordSize * CeilDiv(bits, 2 * wordSize);
            totalFrameBits = static_cast<int>(std::trunc(seconds * totalBitRate * wordSize * 0.0625));
            extensionFrameBits = totalFrameBits - coreFrameBits;
        }
    }
    const int n = coreFrameBits + extensionFrameBits;
    if (n > 2 * inputFrameSize * wordSize) {
        EngineMessage << "\nCEncoder::CEncoder(): Sampling frequency and bit rate are incompatible:"
                      << "\n"
                      << "       The compressed audio will take = " << static_cast<int>((n / wordSize) * 0.5)
                      << " words"
                      << "\n"
                      << "       which is larger than the frame size of " << inputFrameSize << "\n"
                      << "\n";
        EngineBox();
    }
    // Counts units of two words, a partly filled one as whole: 8200 bits of 16-bit words make 257
    // units.
    compactFrameUnits = CeilDiv(n, 2 * wordSize);
    if (compactFrameUnits < 48 || compactFrameUnits > 4096) {
        EngineMessage << "CEncoder::CEncoder():\n\n"
                      << "\tNumber of bytes per frame = " << 2 * compactFrameUnits << " is out of [96,8192].\n"
                      << "\tConsider reduce frame size.\n"
                      << "\n";
        EngineBox();
    }
}

// An unknown sampling rate or bit rate gives a message and a fallback code, 0 or 29, and setup
// goes on. An unsupported PCM resolution calls EngineBox instead.
void CEncoder::SetupHeaderCodes()
{
    // These two tables serve this step only.
    CScaleTable frequencies, rates;
    frequencies.LoadInt("Tables/Fsmpl.tbl");
    // The core frames carry the core band: above 48 kHz that is half the
    // input rate, and a decoder plays the core at the rate SFREQ names.
    SFREQ = frequencies.IndexOfInt(samplingFrequency > 48000 ? samplingFrequency / 2 : samplingFrequency);
    if (frequencies.NotFound()) {
        EngineMessage << "CEncoder::CEncoder():\n\t"
                      << "Sampling frequency of " << samplingFrequency << " Hz not supported\n"
                      << "\n";
        SFREQ = 0;
    }
    rates.LoadFloat("Tables/BitRate.tbl");
    RATE = rates.IndexOfFloat(static_cast<float>(totalBitRate * 0.001));
    if (rates.NotFound()) {
        EngineMessage << "Warning From CEncoder::CEncoder():\n"
                      << "\t" << totalBitRate * 0.001 << " kbps is a not a standard bit rate.\n"
                      << "\n";
        RATE = 29;
    }
    // PCMR comes in as bits per sample, with 0 meaning the first input's resolution, and leaves as
    // a header code that also depends on esMode. The step must therefore run once: a non-zero code
    // would be read as a resolution the next time.
    if (PCMR == 0)
        PCMR = inputs.empty() ? 0 : inputs[0]->BitsPerSample();
    const int bits = PCMR;
    if (bits == 16)
        PCMR = esMode == 0 ? 0 : 1;
    else if (bits == 20)
        PCMR = esMode == 0 ? 2 : 3;
    else if (bits == 24)
        PCMR = esMode == 0 ? 6 : 5;
    else {
        EngineMessage << "CEncoder::CEncoder():\n\n"
                      << "PCM resolution of " << bits << " bits per sample not supported\n"
                      << "\n";
        EngineBox();
    }
}

void CEncoder::SetupTables()
{
    lowRate = kbpsPerChannel < 154 ? 1 : 0;
    ownedScaleFactorTable = std::make_unique<CScaleTable>();
    // Low rate or Huffman coding of the scales selects the coarser 6-bit table. The width must
    // match the table, as the plain scale codes are counted with it.
    if (lowRate == 1 || scaleHuffmanSwitch == 1) {
        scaleIndexBits = 6;
        ownedScaleFactorTable->LoadInt("Tables/RMS6bit.dat");
    } else {
        scaleIndexBits = 7;
        ownedScaleFactorTable->LoadInt("Tables/RMS7bit.dat");
    }
    scaleFactorTable = ownedScaleFactorTable.get();
    // Done after SetupFrameBudget has sized the frame, so compactFrameUnits stays the same while
    // the core has 6 or 7 bits less to spend.
    coreFrameBits -= scaleIndexBits;

    extensionScaleIndexBits = 6;
    ownedExtensionScaleFactorTable = std::make_unique<CScaleTable>();
    ownedExtensionScaleFactorTable->LoadInt("Tables/RMS6bit.dat");
    extensionScaleFactorTable = ownedExtensionScaleFactorTable.get();

    ownedJointScaleTable = std::make_unique<CScaleTable>();
    ownedJointScaleTable->LoadFloat("Tables/JScale.tbl");
    jointScaleTable = ownedJointScaleTable.get();

    abitsTable = std::make_unique<CScaleTable>();
    abitsTable->LoadInt("Tables/ABITS.tbl");
    // Only the count is used: it less one is the core's highest allocation
    // index. The file must hold at least 25 rows.
    abitsTable->rowCount = 25;
    // The highest index must fit the code width: 24 needs 5 bits, and 16 rows limit it to 15,
    // which fits in 4.
    if (abitsHuffmanSwitch == 1 || lowRate == 1) {
        abitsCodeWidth = 4;
        abitsTable->rowCount = 16;
    } else {
        abitsCodeWidth = 5;
    }
    // Huffman coding lowers the highest index further, to 12.
    if (abitsHuffmanSwitch == 1)
        abitsTable->rowCount = 13;
    extensionAbitsCodeWidth = 4;
    extensionAbitsLimit = 7;

    ownedStepSizeTable = std::make_unique<CScaleTable>();
    ownedStepSizeTable->LoadFloat(RATE == 31 ? "Tables/StepSizeLossLess.tbl" : "Tables/StepSizeLossy.tbl");
    stepSizeTable = ownedStepSizeTable.get();
}

// Turns costs per subsubframe into costs per subframe. The tables are scaled in place, so a second
// run would multiply them again.
void CEncoder::SetupStepCosts()
{
    for (int& cost : abitsStepCost)
        cost *= subsubframeCount;
    for (int i = 1; i < kExtensionAbitsStepCostCount; ++i)
        extensionAbitsStepCost[i] *= subsubframeCount;
    // Extension index 0 sends halfSubsubframeCount 10-bit vector codes per
    // subband, index 1 sends subsubframeCount of them; the first scalar step
    // replaces those.
    extensionAbitsStepCost[0] = (subsubframeCount - halfSubsubframeCount) * 10;
    extensionAbitsStepCost[1] -= 10 * subsubframeCount;
    transientThresholdScale = 0.25f;
}

void CEncoder::CreateCoders()
{
    coders = std::make_unique<ChannelCoder[]>(static_cast<size_t>(primaryChannels));
    lfeCoder = std::make_unique<LfeCoder>(LFF, samplingFrequency);
    wordBuffer = std::make_unique<CCmpCh>();
    wordBuffer->Init(wordSize);
}

void CEncoder::WireChannels()
{
    int r = 0;
    // Offers the buffer to the current reader and moves to the next one when it is refused. The
    // position r is kept between calls, so the readers are filled in order and the calls below fix
    // the order of the input channels.
    auto attach = [&](int32_t* buffer) {
        while (r < static_cast<int>(inputs.size()) && !inputs[static_cast<size_t>(r)]->AddChannel(buffer))
            ++r;
    };
    const bool centreLayout = AMODE == 5 || AMODE == 7 || AMODE == 9;
    // In centre layouts coder 0 waits until the other primary channels are attached, so the inputs
    // must supply the centre after them and the LFE channel last.
    for (int ch = centreLayout ? 1 : 0; ch < primaryChannels; ++ch)
        attach(coders[static_cast<size_t>(ch)].pcm.data());
    if (centreLayout)
        attach(coders[0].pcm.data());
    if (LFF != 0)
        attach(lfeCoder->pcm.data());
    inputCount = r + 1;
}

// Sets the core bits left after header and side codes against the minimum allocation and its ABITS
// codes. Only 80 percent of the minimum has to fit: with 5000 bits left, a minimum of 6000 and 150
// bits of ABITS codes, 50 remain and the check passes.
void CEncoder::CheckMinimumBudget()
{
    const int B = coreFrameBits - HeaderBits() - TmodeCodeBits() - ScaleCodeBits();
    const int M = MinimumAllocation();
    const int A = AbitsCodeBits();
    if (static_cast<double>(B) - 0.8 * M - A < 0.0) {
        EngineMessage << "\nCEncoder::CEncoder():\n\tBit rate too low to satisfy minimum bit allocation.\n"
                      << "\tConsider turn on joint intensity coding\n\t\t and/or \n\tReduce the number of active "
                         "subbands.\n"
                      << "\n";
        EngineBox();
    }
}
