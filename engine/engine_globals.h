// The engine-wide state. Much of the coder's state lives here, shared by every
// stage of the engine under these names; each engine construction sets it
// again, so one engine object may exist at a time (encodes run one after
// another, never two at once).
#pragma once

#include "engine/engine_message.h"

#include <string>

class CScaleTable;

// Input sampling frequency in Hz: the rate returned by the last input's open.
extern int samplingFrequency;
// Number of the frame being encoded; the first frame is number 1.
extern int frameCounter;
// The output file path: the -o argument itself, else the default name.
extern std::string outputPath;
// Hidden option -y: 0 configuration file, 1 autopilot, 2 DVD/CD, 3 Internet.
extern int configurationMode;

// Frame geometry.
extern int frameSize;             // PCM samples per channel per core frame
extern int inputFrameSize;        // samples read per channel per frame
extern int subbandFrameSamples;   // samples per subband per frame
extern int subframeCount;
extern int subsubframeCount;      // SSC
extern int halfSubsubframeCount;  // ceil(SSC / 2)
extern int subframePcmSamples;    // PCM samples per subframe
extern int subsubframeSamples;    // samples per subband per subsubframe: 8, 16 in the extension
// Sets the core geometry above from frameSize: the subband samples, the
// subframes and subsubframes of a frame and the PCM samples of a subframe.
void SetSubframeGeometry();

// State of the current coding pass: 0 in the core pass, 96 in the extension.
extern int firstSubband;
extern int extensionPass;
extern int extensionFirstSubband;  // 14
extern int extensionSubbands;      // 30

// Entropy coding switches of the allocation indices, transient modes and
// scale indices, and the highest allocation index whose samples are Huffman
// coded (0 none).
extern int abitsHuffmanSwitch;
extern int tmodeHuffmanSwitch;
extern int scaleHuffmanSwitch;
extern int huffmanAbitsLimit;
extern int extensionAbitsHuffmanSwitch;
extern int extensionTmodeHuffmanSwitch;
extern int extensionScaleHuffmanSwitch;
extern int extensionHuffmanAbitsLimit;

extern int psychoSwitch;
// How many subbands may get a transient-mode or prediction decision.
extern int transientSubbands;
extern int predictionSubbands;

// Scale-factor and step-size tables in use.
extern int scaleIndexBits;
extern CScaleTable* scaleFactorTable;
extern CScaleTable* extensionScaleFactorTable;
extern CScaleTable* jointScaleTable;
extern CScaleTable* stepSizeTable;

// Widths of plain allocation and scale codes.
extern int abitsCodeWidth;
extern int extensionAbitsCodeWidth;
extern int extensionScaleIndexBits;

// Bits to raise an allocation index by one step, per subframe once the
// construction has scaled them.
inline constexpr int kAbitsStepCostCount = 26;
inline constexpr int kExtensionAbitsStepCostCount = 27;
extern int abitsStepCost[kAbitsStepCostCount];
extern int extensionAbitsStepCost[kExtensionAbitsStepCostCount];

// Minimum allocation index per subband.
extern int minimumAllocationTable[32];

// Factors on the bit budget before water filling, adapted frame by frame.
extern float coreBudgetFactor;
extern float extensionBudgetFactor;

extern float transientThresholdScale;

// Filter-bank prototype in use.
extern const double* qmfAnalysisPrototype;

// Prediction-gain threshold in use, and its values for the two passes.
extern float predictionThreshold;
extern float corePredictionThreshold;
extern float extensionPredictionThreshold;
