// The frame loop: read a frame from every input, prepare the channels'
// input, code the core frame (and the extension above 48 kHz) and write the
// frame's words, padded to the PCM frame it replaces or compact.
#include "engine/encoder.h"
#include "engine/engine_globals.h"
#include "engine/filter_bank.h"
#include "engine/psycho_model.h"

#include <algorithm>

void CEncoder::DTSEncoder()
{
    frameCounter = 0;
    for (;;) {
        ++frameCounter;
        try {
            for (int i = 0; i < inputCount; ++i)
                inputs[static_cast<size_t>(i)]->Read(inputFrameSize);
        } catch (...) {
            // An input ends the run: the stream is complete only once the
            // output is closed without a failure.
            writer->CloseOutput();
            throw;
        }
        if (rearAttenuation == 1)
            AttenuateRear();
        for (int ch = 0; ch < primaryChannels; ++ch) {
            ChannelCoder& coder = coders[static_cast<size_t>(ch)];
            if (samplingFrequency <= 48000) {
                coder.ConvertInput();
            } else {
                coder.DecimateInput();
                coder.DelayInput();
            }
        }
        EncodeCore(frameCounter);
        int n = frameSize;
        if (samplingFrequency > 48000) {
            EncodeExtension(frameCounter);
            n = inputFrameSize;
        }
        if (streamMode == 1)
            n = std::min(n, compactFrameUnits);
        const int words = 2 * n;
        wordBuffer->ZeroFill(words);
        wordBuffer->FixFalseSync(words);
        if (byteOrder == 'i') {
            writer->WriteIntel(words);
        } else {
            // A compact frame is cut to its own bytes. With 14-bit words every
            // 14 stream bits take a 16-bit word of the file, so the frame's
            // FSIZE + 1 bytes of stream take ceil(8 (FSIZE + 1) / 14) words.
            // The band above 48 kHz follows the core's bytes: such a frame
            // keeps all of its words, as in the other byte order.
            int bytes = frameBytes;
            if (wordSize != 16)
                bytes = 2 * ((8 * frameBytes + wordSize - 1) / wordSize);
            if (samplingFrequency > 48000)
                bytes = 2 * words;
            writer->WriteMotorola(words, bytes, streamMode);
        }
    }
}

void CEncoder::EncodeCore(int /*frameNumber*/)
{
    for (int ch = 0; ch < primaryChannels; ++ch) {
        ChannelCoder& coder = coders[static_cast<size_t>(ch)];
        coder.SUBS = SUBS[ch];
        coder.VQSUB = VQSUB[ch];
    }
    for (int ch = 0; ch < primaryChannels; ++ch) {
        ChannelCoder& coder = coders[static_cast<size_t>(ch)];
        QmfFilterBank::Analyse(coder, subbandFrameSamples, coder.coreInput.data(), coder.analysisState);
    }
    SumDifference();
    for (int ch = 0; ch < primaryChannels; ++ch)
        coders[static_cast<size_t>(ch)].ComputeEnergies(activeSubbands);
    if (DYNF)
        DynamicRange();
    JointIntensity();
    if (predictionSubbands > 0) {
        DecidePrediction(predictionSubbands);
    } else {
        // No prediction in the core; the extension pass of the previous
        // frame may have left its choices in these subbands.
        for (int ch = 0; ch < primaryChannels; ++ch)
            for (SubbandCoder& sb : coders[static_cast<size_t>(ch)].subbands)
                std::fill(std::begin(sb.PMODE), std::end(sb.PMODE), 0);
    }
    if (transientSubbands > 0)
        DecideTransients(transientSubbands);
    lfeCoder->EncodeFrame();
    if (psychoSwitch == 1)
        PsychoAnalysis();
    for (int ch = 0; ch < primaryChannels; ++ch)
        coders[static_cast<size_t>(ch)].ChooseScaleIndices(*scaleFactorTable);
    QuantiseHfVq();
    AllocateBits();

    CheckFrameBytes();
    WriteFrameHeader();
    WriteSubFrames();
    wordBuffer->BitsUsed();
    RepairFalseSync();
}

void CEncoder::CheckFrameBytes()
{
    // The budget is fixed at construction, which makes this check before the
    // output is opened; every frame makes it again.
    frameBytes = (coreFrameBits + 7) / 8;
    if (frameBytes < 96 || frameBytes > 8192) {
        EngineMessage << "\nCEncoder::EncodeCore():\n"
                      << "\tProjected FSIZE = " << frameBytes << " is out of [96,8192]\n"
                      << "\n";
        EngineBox();
    }
}

void CEncoder::RepairFalseSync()
{
    if (!wordBuffer->HasFalseSync(2 * compactFrameUnits))
        return;
    // Send two equal scale factors in the first eligible subband: the words
    // after it shift and the look-alike goes away. (The second scale factor
    // costs the scale index that the budget keeps in reserve.) Without
    // transient modes in the stream (one subsubframe per subframe) no
    // second scale factor can be sent, and the frame is written unchanged.
    for (int ch = 0; ch < primaryChannels && subsubframeCount > 1; ++ch) {
        ChannelCoder& coder = coders[static_cast<size_t>(ch)];
        bool changed = false;
        for (int b = 0; b < coder.VQSUB; ++b) {
            SubbandCoder& sb = coder.subbands[b];
            if (sb.TMODE[0] == 0) {
                sb.TMODE[0] = 1;
                sb.SCALES[1] = sb.SCALES[0];
                sb.rms[1] = sb.rms[0];
                changed = true;
                break;
            }
        }
        if (changed)
            break;
    }
    WriteFrameHeader();
    WriteSubFrames();
}
