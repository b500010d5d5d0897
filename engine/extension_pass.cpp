// The 96 kHz extension pass: the residual above the core band is analysed,
// allocated and appended to the frame behind the extension sync word. The
// pass switches the engine-wide and per-channel values to their extension
// values at its start and restores them at its end.
#include "engine/encoder.h"
#include "engine/engine_globals.h"
#include "engine/filter_bank.h"

void CEncoder::EncodeExtension(int /*frameNumber*/)
{
    const int P = primaryChannels;

    // 1. Switch to the extension values.
    const int savedAbitsHuffman = abitsHuffmanSwitch;
    const int savedTmodeHuffman = tmodeHuffmanSwitch;
    const int savedScaleHuffman = scaleHuffmanSwitch;
    const int savedHuffmanLimit = huffmanAbitsLimit;
    int savedVQSUB[5], savedSUBS[5], savedJOINX[5];
    extensionPass = 96;
    firstSubband = extensionFirstSubband;
    subbandFrameSamples *= 2;
    subsubframeSamples = 16;
    blocksPerSubsubframe *= 2;
    predictionThreshold = extensionPredictionThreshold;
    abitsHuffmanSwitch = extensionAbitsHuffmanSwitch;
    tmodeHuffmanSwitch = extensionTmodeHuffmanSwitch;
    scaleHuffmanSwitch = extensionScaleHuffmanSwitch;
    huffmanAbitsLimit = extensionHuffmanAbitsLimit;
    for (int ch = 0; ch < P; ++ch) {
        ChannelCoder& coder = coders[static_cast<size_t>(ch)];
        savedVQSUB[ch] = coder.VQSUB;
        savedSUBS[ch] = coder.SUBS;
        savedJOINX[ch] = coder.JOINX;
        coder.VQSUB = coder.SUBS = coder.extensionSUBS;
        coder.JOINX = coder.extensionJOINX;
        coder.SHUFF = extensionScaleIndexBits - 1;
        coder.BHUFF = extensionAbitsCodeWidth + 1;
    }

    // 2. Band split residual, analysis and energies.
    for (int ch = 0; ch < P; ++ch) {
        ChannelCoder& coder = coders[static_cast<size_t>(ch)];
        coder.InterpolateCore(coder.interpolatorStateA);
        coder.FormResidual();
        QmfFilterBank::Analyse(coder, subbandFrameSamples, coder.extensionInput.data(), coder.extensionAnalysisState);
        coder.ComputeEnergies(extensionSubbands);
    }

    // 3. to 6.
    JointIntensity();
    DecidePrediction((extensionSubbands - extensionFirstSubband) * P);
    for (int sf = 0; sf < subframeCount; ++sf)
        for (int b = firstSubband; b < VQSB; ++b)
            for (int ch = 0; ch < P; ++ch)
                coders[static_cast<size_t>(ch)].subbands[b].TMODE[sf] = 0;
    for (int ch = 0; ch < P; ++ch)
        coders[static_cast<size_t>(ch)].ChooseScaleIndices(*extensionScaleFactorTable);

    // 7. and 8.
    AllocateBits();
    WriteFrameHeader();
    WriteSubFrames();
    wordBuffer->BitsUsed();

    // 9. Back to the core values.
    extensionPass = 0;
    firstSubband = 0;
    subbandFrameSamples /= 2;
    subsubframeSamples = 8;
    blocksPerSubsubframe /= 2;
    predictionThreshold = corePredictionThreshold;
    abitsHuffmanSwitch = savedAbitsHuffman;
    tmodeHuffmanSwitch = savedTmodeHuffman;
    scaleHuffmanSwitch = savedScaleHuffman;
    huffmanAbitsLimit = savedHuffmanLimit;
    for (int ch = 0; ch < P; ++ch) {
        ChannelCoder& coder = coders[static_cast<size_t>(ch)];
        coder.VQSUB = savedVQSUB[ch];
        coder.SUBS = savedSUBS[ch];
        coder.JOINX = savedJOINX[ch];
        coder.SHUFF = scaleIndexBits - 1;
        coder.BHUFF = abitsCodeWidth + 1;
    }
}
