// CEncoder: the encoder engine's one object. Its constructor takes a
// command-line style argument vector, opens the inputs and the output,
// chooses and checks the coding configuration, sets up the coders and writes
// a report of the configuration; DTSEncoder then encodes frame after frame
// until an input ends the run by throwing.
#pragma once

#include "engine/channel_coder.h"
#include "engine/coding_tables.h"
#include "engine/lfe_coder.h"
#include "engine/wave_files.h"
#include "engine/word_packer.h"

#include <array>
#include <memory>
#include <string>
#include <vector>

class CEncoder {
public:
    // The argument strings must outlive the object: the input names are
    // kept as they are.
    CEncoder(int argc, char** argv);
    ~CEncoder();
    CEncoder(const CEncoder&) = delete;
    CEncoder& operator=(const CEncoder&) = delete;

    // The frame loop; it returns only by an exception from an input.
    [[noreturn]] void DTSEncoder();

    // --- Presets and configuration ---
    void SetupDVDvideo(int bitRate);
    void SetupCD();
    void SetupInternet(int bitRate);
    void SetupAutopilot(int bitRate);
    void CEncode();

    // --- Frame loop ---
    void EncodeCore(int frameNumber);
    void EncodeExtension(int frameNumber);
    // Rewrites the core frame once when its words contain a sync look-alike.
    void RepairFalseSync();
    // Sets frameBytes from the core frame's budget; a size outside
    // [96, 8192] is the engine's box.
    void CheckFrameBytes();

    // --- Channel pairs, dynamic range, rear attenuation ---
    void AttenuateRear();
    void SumDifference();
    void JointIntensity();
    void DynamicRange();

    // --- Psychoacoustic model ---
    void PsychoAnalysis();

    // --- Decisions and bit allocation ---
    void DecidePrediction(int limit);
    void DecideTransients(int limit);
    void QuantiseHfVq();
    int MinimumAllocation();
    int WaterFillSbFrm(int budget);
    int AllocateBits();

    // --- Frame writer ---
    void WriteFrameHeader();
    void WriteSubFrames();

    // --- Bit counts ---
    int HeaderBits();
    int AbitsCodeBits();
    int TmodeCodeBits();
    int ScaleCodeBits();
    int PlainScaleBits();
    int HuffmanScaleBits();
    int JointScaleBits();
    int SideBits();
    int SampleCodeBits();
    int RemainingBits(int available);

    // --- Fields ---
    int inputCount = 0;
    std::vector<std::unique_ptr<CStereo>> inputs;
    std::unique_ptr<CStereo> writer;
    int channelsProvided = 0;
    int primaryChannels = 0;
    std::unique_ptr<ChannelCoder[]> coders;
    std::unique_ptr<LfeCoder> lfeCoder;
    std::unique_ptr<CCmpCh> wordBuffer;
    int blocksPerSubsubframe = 2;
    int rearAttenuation = 0;
    int leftSurround = -1;
    int rightSurround = -1;
    int streamMode = 0;
    int coreFrameBits = 0;
    int extensionFrameBits = 0;
    int totalFrameBits = 0;
    int SUBS[5] = {};
    int VQSUB[5] = {};
    int compactFrameUnits = 0;
    int frameBytes = 0;
    int SFREQ = 0;
    int RATE = 0;
    int totalBitRate = 0;
    int lowRate = 0;
    int FILTS = 0;
    int CPF = 0;
    int AMODE = -1;
    int PCMR = 0;
    int wordSize = 16;
    int MIX = 0;
    int DYNF = 0;
    int RANGE[4] = {127, 127, 127, 127};
    float rangeHistory[2] = {};
    int TIMEF = 0;
    int AUXF = 0;
    int EXT_AUDIO = 0;
    int ASPF = 0;
    int LFF = 0;
    int HFLAG = 0;
    int VERNUM = 0;
    int CHIST = 0;
    int HDCD = 0;
    int esMode = 0;
    int SUMF = 0;
    int SUMS = 0;
    int activeSubbands = 0;
    int VQSB = 0;
    int jointStart = 32;
    char byteOrder = 'i';
    std::unique_ptr<CScaleTable> abitsTable;
    int extensionAbitsLimit = 7;

    // The -b rate in bit/s and the rate per primary channel in kbps.
    int bitRate = 0;
    int kbpsPerChannel = 0;

    // The report's path when something other than an earlier report stood
    // there and was kept, so that no report was written; empty otherwise.
    const std::string& KeptReportPath() const { return keptReportPath; }

private:
    static constexpr int kMaxInputs = 10;

    void ParseArguments(int argc, char** argv);
    void OpenInputs();
    void CreateWriter();
    void CheckOutputIsNoInput() const;
    void SetFixedValues();
    // What the configuration file held: the labels of its entries and how
    // many entries it gave.
    struct ConfigFileEntries {
        std::array<std::string, 24> labels;
        int count = 0;
    };
    void ReadConfigurationFile();
    // Every entry within its range, before anything is written.
    void CheckConfigurationFile(const ConfigFileEntries& read) const;
    void DispatchPreset();
    void CheckConfiguration();
    void CheckChannels();
    void CodingSetup();
    void SetupFrameGeometry();
    void SetupFrameBudget();
    void SetupHeaderCodes();
    void SetupTables();
    void SetupStepCosts();
    void CreateCoders();
    void WireChannels();
    void CheckMinimumBudget();
    void WriteReport();
    // Refinement helpers of the bit allocation.
    int RefineAllocation(int r, int frameBits, int& B0, const int* stepCost, const int* minimum, int limit);

    const char* inputNames[kMaxInputs] = {};
    std::string keptReportPath;
    // Tables the engine owns while their pointers are engine-wide.
    std::unique_ptr<CScaleTable> ownedScaleFactorTable;
    std::unique_ptr<CScaleTable> ownedExtensionScaleFactorTable;
    std::unique_ptr<CScaleTable> ownedJointScaleTable;
    std::unique_ptr<CScaleTable> ownedStepSizeTable;
};

// The report's file name: the output file's own name with its last extension
// replaced by "txt", in the same folder; "txt" appended when that would be
// the output itself.
std::string ReportPathFor(const std::string& output);
