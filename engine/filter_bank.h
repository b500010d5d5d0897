// The 32-band polyphase QMF analysis of the encoder, in the cosine-modulated
// arrangement that the standard's decoder synthesises.
#pragma once

class ChannelCoder;

struct QmfFilterBank {
    // Analyses `blocks` consecutive blocks of 32 samples of input with the
    // 512-sample delay line `state`; block b's sample of subband k goes to
    // entry b of the samples of the channel's subband coder k.
    static void Analyse(ChannelCoder& channel, int blocks, const float* input, float* state);

    // One block: 32 new input samples in, the 32 subband samples out.
    static void AnalyseBlock(const float* x, float* state, float* subbandOut);
};
