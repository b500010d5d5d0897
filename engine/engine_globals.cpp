/*
 * Gives the engine-wide variables their storage and the values they hold until a CEncoder is
 * constructed. firstSubband, extensionPass and subsubframeSamples start at their core-pass values,
 * which EncodeExtension restores when it ends.
 */
#include "engine/engine_globals.h"

int samplingFrequency = 0;
int frameCounter = 0;
std::string outputPath;
int configurationMode = 2;

int frameSize = 0;
int inputFrameSize = 0;
int subbandFrameSamples = 0;
int subframeCount = 0;
int subsubframeCount = 0;
int halfSubsubframeCount = 0;
int subframePcmSamples = 0;
int subsubframeSamples = 8;

int firstSubband = 0;
int extensionPass = 0;
int extensionFirstSubband = 14;
// Used as an end bound rather than a count: EncodeExtension derives its prediction limit from 30 -
// 14 = 16 subbands per channel.
int extensionSubbands = 30;

int abitsHuffmanSwitch = 0;
int tmodeHuffmanSwitch = 0;
int scaleHuffmanSwitch = 0;
int huffmanAbitsLimit = 0;
int extensionAbitsHuffmanSwitch = 0;
int extensionTmodeHuffmanSwitch = 0;
int extensionScaleHuffmanSwitch = 0;
int extensionHuffmanAbitsLimit = 0;

int psychoSwitch = 0;
int transientSubbands = 0;
int predictionSubbands = 0;

int scaleIndexBits = 0;
// These pointers own nothing: the tables belong to CEncoder's owned members and are freed with
// that object.
CScaleTable* scaleFactorTable = nullptr;
CScaleTable* extensionScaleFactorTable = nullptr;
CScaleTable* jointScaleTable = nullptr;
CScaleTable* stepSizeTable = nullptr;

int abitsCodeWidth = 0;
int extensionAbitsCodeWidth = 0;
int extensionScaleIndexBits = 0;

int abitsStepCost[kAbitsStepCostCount];
int extensionAbitsStepCost[kExtensionAbitsStepCostCount];

int minimumAllocationTable[32];

float coreBudgetFactor = 1.0f;
float extensionBudgetFactor = 1.0f;

float transientThresholdScale = 0.25f;

const double* qmfAnalysisPrototype = nullptr;

float predictionThreshold = 0.0f;
float corePredictionThreshold = 0.0f;
float extensionPredictionThreshold = 0.0f;
