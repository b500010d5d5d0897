// Temporary weak definitions until the psychoacoustic model lands.
#include "engine/encoder.h"
#include "engine/psycho_model.h"
__attribute__((weak)) void PsychoacousticModel::Setup(int) {}
__attribute__((weak)) void CEncoder::PsychoAnalysis() {}
