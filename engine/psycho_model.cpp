// The psychoacoustic model: a 1024-point Hann-windowed spectrum per subframe
// and channel, the unpredictability of each line from the channel's two
// previous spectra, partitions of about a third of a critical band,
// spreading between them, a tonality index that chooses between a
// tone-masking and a noise-masking offset, and a threshold in quiet. The
// result replaces every subband's allocation priority by its signal-to-mask
// ratio.
#include "engine/psycho_model.h"

#include "engine/encoder.h"
#include "engine/engine_globals.h"
#include "engine/real_fft.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <numbers>

int32_t PsychoacousticModel::partitionCount = 0;
int32_t PsychoacousticModel::partitionStart[kMaxPartitions + 1] = {};
float PsychoacousticModel::toneMaskingOffset[kMaxPartitions] = {};
float PsychoacousticModel::minimumSnr[kMaxPartitions] = {};
double PsychoacousticModel::quietThreshold[kMaxPartitions] = {};
float PsychoacousticModel::spreading[kMaxPartitions][kMaxPartitions] = {};
float PsychoacousticModel::spreadingNorm[kMaxPartitions] = {};
float PsychoacousticModel::analysisWindow[1024] = {};

namespace {

constexpr int kTransformSize = 1024;
constexpr int kLines = kTransformSize / 2;
constexpr int kWindowLead = 256;  // window samples before the subframe's first sample
constexpr double kPi = std::numbers::pi;

// Critical band edges in Hz; Bark value b spans edges b .. b+1.
constexpr int criticalBandEdges[27] = {0,    100,  200,  300,  400,  510,  630,  770,   920,
                                       1080, 1270, 1480, 1720, 2000, 2320, 2700, 3150,  3700,
                                       4400, 5300, 6400, 7700, 9500, 12000, 15500, 25000, 30000};

// Minimum signal-to-noise ratio in dB by rounded Bark value.
constexpr float minimumSnrByBark[27] = {20.0f, 20.0f, 20.0f, 20.0f, 20.0f, 17.0f, 15.0f, 10.0f, 7.0f,
                                        4.4f,  4.5f,  4.5f,  4.5f,  4.5f,  4.5f,  4.5f,  4.5f,  4.5f,
                                        4.5f,  4.5f,  4.5f,  4.5f,  4.5f,  4.5f,  3.5f,  3.5f,  3.5f};

// Bark value of a frequency in Hz. Frequencies from the last band edge up
// (reached only by analysed rates above 60117 Hz) continue the last band's
// slope instead of leaving the table.
double BarkOf(double f)
{
    int upper = 1;
    while (upper < 26 && !(f < criticalBandEdges[upper]))
        ++upper;
    const int b = upper - 1;
    return b + (f - criticalBandEdges[b]) / (criticalBandEdges[b + 1] - criticalBandEdges[b]);
}

}  // namespace

double PsychoacousticModel::QuietThreshold(double f)
{
    if (f <= 10.0)
        return 50.0;
    const double shape = std::log(1.0 + 2000.0 / f) / std::log(21.0);
    const double t = 20.0 * std::pow((f - 2000.0) / 8000.0, 3) + 50.0 * shape * shape + 5.0;
    return std::min(t, 50.0);
}

// fs is the input sampling frequency. Above 48 kHz the analysed spectra are
// those of the core signal at half the input rate, so the tables are built
// for that rate.
void PsychoacousticModel::Setup(int fs)
{
    const int rate = fs > 48000 ? fs / 2 : fs;

    double bark[kLines];
    for (int l = 0; l < kLines; ++l)
        bark[l] = BarkOf(static_cast<double>(l) * rate / kTransformSize);

    // Partitions of at most a third of a Bark, measured from each
    // partition's first line; the last partition takes every remaining line
    // should the table fill up.
    int last = 0;
    partitionStart[0] = 0;
    float reference = static_cast<float>(bark[0]);
    for (int l = 1; l < kLines; ++l) {
        if (bark[l] - reference <= 1.0 / 3.0 || last + 1 >= kMaxPartitions)
            continue;
        partitionStart[++last] = l;
        reference = static_cast<float>(bark[l]);
    }
    partitionCount = last + 1;
    for (int p = partitionCount; p <= kMaxPartitions; ++p)
        partitionStart[p] = kLines;

    double mean[kMaxPartitions] = {};
    const int lineHz = rate / kTransformSize;
    for (int p = 0; p < kMaxPartitions; ++p) {
        toneMaskingOffset[p] = minimumSnr[p] = 0.0f;
        quietThreshold[p] = 0.0;
        if (p >= partitionCount)
            continue;
        const int begin = partitionStart[p], end = partitionStart[p + 1];
        const int width = end - begin;
        double sum = 0.0;
        for (int l = begin; l < end; ++l)
            sum += bark[l];
        mean[p] = sum / width;
        toneMaskingOffset[p] = static_cast<float>(std::max(mean[p] + 15.5, 24.5));
        const int barkIndex = std::clamp(static_cast<int>(std::floor(mean[p] + 0.5)), 0, 26);
        minimumSnr[p] = minimumSnrByBark[barkIndex];
        const double centre = static_cast<double>(begin + end) * lineHz / 2.0;
        quietThreshold[p] = std::pow(10.0, QuietThreshold(centre) / 10.0) * width * std::ldexp(1.0, -30);
    }

    const double barkScale = 1.05f;
    for (int i = 0; i < kMaxPartitions; ++i) {
        double sum = 0.0;
        for (int j = 0; j < kMaxPartitions; ++j) {
            float s = 0.0f;
            if (i < partitionCount && j < partitionCount) {
                const double d = barkScale * (mean[i] - mean[j]);
                const double t = d - 0.5;
                const float x = static_cast<float>(8.0 * std::min(t * t - 2.0 * t, 0.0));
                const double u = d + 0.474;
                const float y = static_cast<float>(15.811389 + 7.5 * u - 17.5 * std::sqrt(1.0 + u * u));
                if (y >= -60.0f)
                    s = static_cast<float>(std::pow(10.0, (static_cast<double>(y) + x) / 10.0));
            }
            spreading[j][i] = s;
            sum += s;
        }
        spreadingNorm[i] = i < partitionCount ? static_cast<float>(1.0 / sum) : 0.0f;
    }

    // A Hann window, whose side lobes fall fast enough that a loud line does
    // not hide the weaker content of the subbands above it, scaled so that
    // the levels of the spectra are those of the threshold in quiet: a
    // full-scale sine (amplitude 2^23) centred on a line gives that line the
    // power 10^(kFullScaleSineDb / 10) * 2^-30. The window sums to 512 times
    // its scale, so such a line has the magnitude 2^23 * 256 * scale.
    const double scale = std::pow(10.0, kFullScaleSineDb / 20.0) * std::ldexp(1.0, -15) / (std::ldexp(1.0, 23) * 256.0);
    for (int i = 0; i < kTransformSize; ++i)
        analysisWindow[i] =
            static_cast<float>(scale * 0.5 * (1.0 - std::cos(2.0 * kPi * (i + 0.5) / kTransformSize)));
}

// Each subband covers 32 transform entries (16 lines). A band whose merged
// spectrum vanishes leaves the joint channel's entries at 0.
void PsychoacousticModel::MergeJointSpectrum(ChannelCoder& joint, const ChannelCoder& source)
{
    const int first = std::max(joint.SUBS, 0);
    const int last = std::min(source.SUBS, 32);
    for (int b = first; b < last; ++b) {
        double* J = joint.fftBuffer + 32 * b;
        const double* S = source.fftBuffer + 32 * b;
        double F[32];
        double sumJ = 0.0, sumF = 0.0;
        for (int e = 0; e < 32; ++e) {
            F[e] = S[e] + J[e];
            sumJ += J[e] * J[e];
            sumF += F[e] * F[e];
        }
        const double gain = sumF == 0.0 ? 0.0 : std::sqrt(sumJ / sumF);
        for (int e = 0; e < 32; ++e)
            J[e] = F[e] * gain;
    }
}

void CEncoder::PsychoAnalysis()
{
    const double wr = std::cos(kPi / kTransformSize);
    const double wi = std::sin(kPi / kTransformSize);
    for (int sf = 0; sf < subframeCount; ++sf) {
        // All transforms first: a joint channel merges its source's transform
        // of the same subframe, which the source's own masking analysis
        // would overwrite.
        for (int ch = 0; ch < primaryChannels; ++ch) {
            ChannelCoder& coder = coders[static_cast<size_t>(ch)];
            coder.WindowInput(sf);
            RealFft(kTransformSize, wr, wi, coder.fftBuffer);
        }
        for (int ch = 0; ch < primaryChannels; ++ch) {
            ChannelCoder& coder = coders[static_cast<size_t>(ch)];
            const int source = coder.JOINX - 1;
            if (coder.JOINX > 0 && source < primaryChannels && source != ch)
                PsychoacousticModel::MergeJointSpectrum(coder, coders[static_cast<size_t>(source)]);
        }
        for (int ch = 0; ch < primaryChannels; ++ch)
            coders[static_cast<size_t>(ch)].AnalyseMasking(sf);
    }
}

void ChannelCoder::WindowInput(int sf)
{
    const int S = subframePcmSamples;
    const int frame = subframeCount * S;
    if (sf < 0 || sf >= subframeCount || S <= 0 || frame > static_cast<int>(coreInput.size())) {
        std::fill(std::begin(fftBuffer), std::end(fftBuffer), 0.0);
        return;
    }
    const float* w = PsychoacousticModel::analysisWindow;
    const float* x = coreInput.data();
    const bool lastSubframe = sf == subframeCount - 1;

    if (S == kTransformSize) {
        // The window starts 256 samples before the subframe; for the first
        // subframe those come from the end of the previous frame.
        if (sf == 0) {
            for (int k = 0; k < kWindowLead; ++k)
                fftBuffer[k] = static_cast<double>(psychoTail[k]) * w[k];
            for (int k = 0; k < kTransformSize - kWindowLead; ++k)
                fftBuffer[kWindowLead + k] = static_cast<double>(w[kWindowLead + k]) * x[k];
        } else {
            const float* in = x + sf * S - kWindowLead;
            for (int k = 0; k < kTransformSize; ++k)
                fftBuffer[k] = static_cast<double>(w[k]) * in[k];
        }
        if (lastSubframe)
            std::copy(x + sf * S + kTransformSize - kWindowLead, x + sf * S + kTransformSize, psychoTail);
        return;
    }

    // Other subframe lengths (frames of 256 or 512 samples): the window
    // covers the 1024 most recent samples up to the subframe's end, reaching
    // into earlier frames through the history, never past the frame. The
    // filter bank's subband samples of a 512-sample frame draw on the input
    // from 480 samples before the frame to its end, centred 15.5 samples
    // after the frame's start, where this window is centred; for a
    // 256-sample frame they are centred 144 samples after the window's
    // centre, as the frame has no later input to offer.
    const int end = (sf + 1) * S;
    for (int k = 0; k < kTransformSize; ++k) {
        const int pos = end - kTransformSize + k;
        const float v = pos < 0 ? psychoHistory[kTransformSize + pos] : x[pos];
        fftBuffer[k] = static_cast<double>(w[k]) * v;
    }
    if (lastSubframe) {
        if (frame >= kTransformSize) {
            std::copy(x + frame - kTransformSize, x + frame, psychoHistory);
        } else {
            std::memmove(psychoHistory, psychoHistory + frame, sizeof(float) * (kTransformSize - frame));
            std::copy(x, x + frame, psychoHistory + kTransformSize - frame);
        }
    }
}

void ChannelCoder::AnalyseMasking(int sf)
{
    using PM = PsychoacousticModel;
    if (sf < 0 || sf >= subframeCount || sf >= kMaxSubframes || PM::partitionCount <= 0)
        return;
    double* a = fftBuffer;
    float* A = psychoArrayA;
    float* B = psychoArrayB;

    // Magnitude, phase and unpredictability per line; the previous two
    // analyses predict magnitude and phase linearly.
    for (int k = 0; k < kLines; ++k) {
        const float re = static_cast<float>(a[2 * k]);
        const double im = a[2 * k + 1];
        const float r = static_cast<float>(std::sqrt(static_cast<double>(re) * re + im * im));
        double phi;
        if (re > 0.0f) {
            phi = std::atan(im / re);
            if (im < 0.0)
                phi += 2.0 * kPi;
        } else if (re < 0.0f) {
            phi = std::atan(im / re) + kPi;
        } else {
            phi = im < 0.0 ? 1.5 * kPi : im > 0.0 ? 0.5 * kPi : 0.0;
        }
        const float rHat = static_cast<float>(2.0 * A[2 * k] - B[2 * k]);
        const double phiHat = 2.0 * A[2 * k + 1] - B[2 * k + 1];
        B[2 * k] = A[2 * k];
        A[2 * k] = r;
        B[2 * k + 1] = A[2 * k + 1];
        A[2 * k + 1] = static_cast<float>(phi);
        const double denominator = static_cast<double>(r) + std::fabs(rHat);
        double c = 0.0;
        if (denominator != 0.0) {
            const float dc = static_cast<float>(r * std::cos(phi) - rHat * std::cos(phiHat));
            const double ds = r * std::sin(phi) - rHat * std::sin(phiHat);
            c = std::sqrt(static_cast<double>(dc) * dc + ds * ds) / denominator;
        }
        a[2 * k] = r;
        a[2 * k + 1] = c;
    }

    // Energy and unpredictability-weighted energy per partition.
    const int P = PM::partitionCount;
    float e[PM::kMaxPartitions];
    float cw[PM::kMaxPartitions];
    for (int p = 0; p < P; ++p) {
        double se = 0.0, sc = 0.0;
        for (int l = PM::partitionStart[p]; l < PM::partitionStart[p + 1]; ++l) {
            const double r2 = a[2 * l] * a[2 * l];
            se += r2;
            sc += r2 * a[2 * l + 1];
        }
        e[p] = static_cast<float>(se);
        cw[p] = static_cast<float>(sc);
    }

    // Spread energies, tonality, required signal-to-noise ratio and the
    // partition thresholds, spread back onto the lines.
    for (int i = 0; i < P; ++i) {
        double sumE = 0.0, sumC = 0.0;
        for (int j = 0; j < P; ++j) {
            sumE += static_cast<double>(e[j]) * PM::spreading[j][i];
            sumC += static_cast<double>(cw[j]) * PM::spreading[j][i];
        }
        const float ecb = static_cast<float>(sumE);
        const float ct = static_cast<float>(sumC);
        const float cb = ecb != 0.0f ? static_cast<float>(static_cast<double>(ct) / ecb) : 0.0f;
        const float en = static_cast<float>(static_cast<double>(ecb) * PM::spreadingNorm[i]);
        double tb = 1.0;
        if (cb > 0.0f)
            tb = std::clamp(-0.299 - 0.43 * std::log(static_cast<double>(cb)), 0.0, 1.0);
        float snr = static_cast<float>(tb * PM::toneMaskingOffset[i] + (1.0 - tb) * 5.5);
        if (snr < PM::minimumSnr[i])
            snr = PM::minimumSnr[i];
        const double nb = en * std::pow(10.0, -snr / 10.0);
        const float quiet = static_cast<float>(PM::quietThreshold[i]);
        psychoThresholds[i] = static_cast<float>(std::max(nb, static_cast<double>(quiet)));
        const int begin = PM::partitionStart[i], end = PM::partitionStart[i + 1];
        const float lineThreshold = static_cast<float>(static_cast<double>(psychoThresholds[i]) / (end - begin));
        for (int l = begin; l < end; ++l)
            a[2 * l + 1] = lineThreshold;
    }

    // Signal-to-mask ratio per subband of 16 lines: against the lowest line
    // threshold in the low subbands, against the summed thresholds above.
    for (int n = 0; n < 32; ++n) {
        const double* line = a + 32 * n;
        double E = 0.0;
        for (int l = 0; l < 16; ++l)
            E += line[2 * l] * line[2 * l];
        double value;
        if (n <= 12) {
            double M = line[1];
            for (int l = 1; l < 16; ++l)
                M = std::min(M, static_cast<double>(static_cast<float>(line[2 * l + 1])));
            value = E / (16.0 * M);
        } else {
            double sum = 0.0;
            for (int l = 0; l < 16; ++l)
                sum += line[2 * l + 1];
            value = E / sum;
        }
        SubbandCoder& sb = subbands[n];
        if (sb.PMODE[sf] == 1) {
            // A zero gain marks a residual that vanished: the subband then
            // needs no more than its minimum allocation.
            value = sb.predictionGain[sf] > 0.0f ? value / sb.predictionGain[sf] : 0.0;
        }
        sb.priority[sf] = static_cast<float>(value);
    }
}
