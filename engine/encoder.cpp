#include "engine/encoder.h"

#include "engine/engine_globals.h"

#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// Base step costs; the construction scales copies of them in place, so every
// construction starts again from these.
constexpr int kBaseAbitsStepCost[kAbitsStepCostCount] = {14, 6, 4, 2, 4, 4, 4, 2, 8, 8, 8, 8, 8,
                                                         8,  8, 8, 8, 8, 8, 8, 8, 8, 8, 8, 8, 8};
// The constructor copies this table whole, using the size of the destination array, so both must
// keep the same number of elements.
constexpr int kBaseExtensionAbitsStepCost[kExtensionAbitsStepCostCount] = {
    0, 28, 12, 8, 4, 8, 8, 8, 4, 16, 16, 16, 16, 16, 16, 16, 16, 16, 16, 16, 16, 16, 16, 16, 16, 16, 16};

// Primary channels (LFE excluded) of each AMODE.
constexpr int kChannelsOfAmode[10] = {1, 2, 2, 2, 2, 3, 3, 4, 4, 5};

// The value's leading decimal digits (0 when there are none).
int LeadingNumber(const char* value)
{
    // A long long holds the next step without overflow, since n is at most INT_MAX before each
    // multiplication. "768000" gives 768000, "768k" gives 768, and text without a leading digit
    // gives 0. Larger numbers are capped at INT_MAX.
    long long n = 0;
    for (const char* p = value; *p >= '0' && *p <= '9'; ++p) {
        n = n * 10 + (*p - '0');
        if (n > INT_MAX)
            return INT_MAX;
    }
    return static_cast<int>(n);
}

// The digit at position i of the argument, 0 for a non-digit or a position
// past the end.
int DigitAt(const char* arg, size_t i)
{
    // Positions count from the start of the whole argument, dash and letter included. The length
    // test keeps a short argument such as "-l2" from being read past its end.
    if (std::strlen(arg) <= i)
        return 0;
    const char c = arg[i];
    return (c >= '0' && c <= '9') ? c - '0' : 0;
}

// Only appends the text to EngineMessage; the caller has to show it with EngineBox.
void AppendUsage(const char* program)
{
    EngineMessage << "Usage: \n\n" << program
                  << " -b -l [-f] [-o] [-c] [-d] [-m] [-t] [-x] [-a] [-h] [-s] [-r] Front [Rear] [C/LFE]\n"
                  << "Madatory flags:\n"
                  << "   -b: Bit rate in bits per second\n"
                  << "   -l: Number of Front/Rear/LFE channels (eg. 3/2/.1 for 5.1)\n"
                  << "Optional flags:\n"
                  << "   -f: Output file is in Intel (i) or Motorola (m) format (default=i)\n"
                  << "   -o: Output file name for compressed audio (default=DTS.wav)\n"
                  << "   -c: CRC error check if on if 1 and off if 0 (default=0)\n"
                  << "   -d: Dynamic range control is on if 1 and off if 0 (default=0)\n"
                  << "   -m: Embedded down mixing is on if 1 and off if 0 (default=0)\n"
                  << "   -t: Time stamp is embedded if 1 and not if 0 (default=0)\n"
                  << "   -x: Auxiliary data are embedded if 1 and not if 0 (default=0)\n"
                  << "   -a: Attenuate rear channels by 3 dB if 1 and no if 0 (default=0)\n"
                  << "   -p: Pad zeros to fill a frame if 1 and not if 0 (default=1)\n"
                  << "   -h: HDCD mode is on if 1 and off if 0 (default=0)\n"
                  << "   -s: DTS ES mode is on if 1 and off if 0 (default=0)\n"
                  << "   -r: Bits/sample of source material (read from wave file if not set)\n"
                  << "Madatory Input file:\n"
                  << "   Front: Input wave file for front left and right channels\n"
                  << "Optional Input file:\n"
                  << "   Rear:  Input wave file for rear left and right channels\n"
                  << "   C/LFE: Input wave file for center and subwoofer channels"
                  << "\n";
}

// The front/rear text for each AMODE. The digits of an entry add up to the value in
// kChannelsOfAmode, so the two tables must be changed together.
const char* LayoutText(int amode)
{
    static const char* const kLayouts[10] = {"1/0", "2/0", "2/0", "2/0", "2/0", "3/0", "2/1", "3/1", "2/2", "3/2"};
    return amode >= 0 && amode < 10 ? kLayouts[amode] : "";
}

// The report's titles, by configuration: autopilot, CD, DVD, Internet and
// every other mode. A report opens with its title, an empty line and the
// core bit rate's label; that is how an earlier report is told from a file
// of the user's.
const char* const kReportTitles[] = {"DTS autopilot:", "DTS CD:", "DTS DVD:", "DTS Internet:",
                                     "DTS special configuration:"};
const char* const kReportFirstLabel = "Core Bit Rate";

bool IsEarlierReport(const char* head, size_t length)
{
    const std::string text(head, length);
    for (const char* title : kReportTitles)
        if (text.rfind(std::string(title) + "\n\n" + kReportFirstLabel, 0) == 0)
            return true;
    return false;
}

// True when the path names something that is not a regular file; a
// symbolic link is not followed.
bool IsOtherThanRegularFile(const std::string& path)
{
    struct stat st {};
    return ::lstat(path.c_str(), &st) == 0 && !S_ISREG(st.st_mode);
}

// Opens the report for writing. It may replace only an earlier report: a
// missing one is created, and anything else at its path (a user's file, an
// empty file, a folder, a symbolic link, a FIFO, a device) is kept as it is,
// with kept set. Null when nothing is to be written. The path is opened
// once and judged through that descriptor, without following a link and
// without waiting for a FIFO's reader, so nothing swapped in meanwhile is
// written; a kept file is not truncated.
FILE* OpenReport(const std::string& path, bool& kept)
{
    kept = false;
    int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0666);
    if (fd < 0) {
        if (errno != EEXIST)
            return nullptr;
        // What is plainly no regular file is not even opened: opening a
        // device can have effects of its own.
        if (IsOtherThanRegularFile(path)) {
            kept = true;
            return nullptr;
        }
        fd = ::open(path.c_str(), O_RDWR | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
        if (fd < 0) {
            // Swapped for a link or a folder meanwhile: kept. A regular file
            // that may not be written is a report that cannot be created.
            kept = IsOtherThanRegularFile(path);
            return nullptr;
        }
        struct stat st {};
        // Longer than the longest title, its empty line and the label.
        char head[64];
        ssize_t length = 0;
        if (::fstat(fd, &st) == 0 && S_ISREG(st.st_mode))
            length = ::pread(fd, head, sizeof head, 0);
        if (length <= 0 || !IsEarlierReport(head, static_cast<size_t>(length))) {
            kept = true;
            ::close(fd);
            return nullptr;
        }
        if (::ftruncate(fd, 0) != 0) {
            ::close(fd);
            return nullptr;
        }
    }
    FILE* f = ::fdopen(fd, "w");
    if (!f)
        ::close(fd);
    return f;
}

}  // namespace

// Replaces the extension with "txt": "out/a.wav" gives "out/a.txt", and "a" gives "a.txt".
// CheckOutputIsNoInput and WriteReport both call this, so the path that is checked is the path
// that is written.
std::string ReportPathFor(const std::string& output)
{
    const size_t slash = output.find_last_of('/');
    const size_t nameStart = slash == std::string::npos ? 0 : slash + 1;
    // Searches the whole path, so the dot may belong to a folder. In "v1.2/song" it lies before
    // the name, and the test below then appends ".txt" instead of cutting the folder name.
    const size_t dot = output.find_last_of('.');
    // A dot that opens the name (a hidden file) is not an extension.
    if (dot == std::string::npos || dot <= nameStart)
        return output + ".txt";
    const std::string report = output.substr(0, dot + 1) + "txt";
    // An output named "x.txt" keeps its stream: the report becomes
    // "x.txt.txt".
    return report == output ? output + ".txt" : report;
}

CEncoder::CEncoder(int argc, char** argv)
{
    // The hosts load the start-up tables when the program starts; a host
    // that did not gets them here, before anything reads them.
    LoadStartupTables();

    // 1. Restore the step costs that an earlier construction scaled.
    std::memcpy(abitsStepCost, kBaseAbitsStepCost, sizeof abitsStepCost);
    std::memcpy(extensionAbitsStepCost, kBaseExtensionAbitsStepCost, sizeof extensionAbitsStepCost);

    // 2. Too few arguments: the usage text.
    if (argc < 4) {
        AppendUsage(argc > 0 && argv[0] ? argv[0] : "cppencoder");
        EngineBox();
    }

    // 3. Defaults. The configuration values that live in engine-wide
    // variables start from zero, so that a mode that sets only some of them
    // never inherits the values of an earlier encode.
    configurationMode = 2;
    bitRate = 0;
    byteOrder = 'i';
    streamMode = 0;
    AMODE = -1;
    CPF = DYNF = MIX = TIMEF = AUXF = esMode = HDCD = rearAttenuation = inputCount = PCMR = 0;
    outputPath = "DTS.wav";
    frameSize = 0;
    abitsHuffmanSwitch = tmodeHuffmanSwitch = scaleHuffmanSwitch = huffmanAbitsLimit = 0;
    extensionAbitsHuffmanSwitch = extensionTmodeHuffmanSwitch = extensionScaleHuffmanSwitch = 0;
    extensionHuffmanAbitsLimit = 0;
    psychoSwitch = transientSubbands = predictionSubbands = 0;

    // 4. The argument vector.
    ParseArguments(argc, argv);

    // 5. Mandatory options and the lowest bit rate.
    if (bitRate == 0) {
        EngineMessage << "CEncoder::CEncoder()\n\tBit rate not specified.\n" << "\n";
        EngineBox();
    }
    if (AMODE == -1) {
        EngineMessage << "CEncoder::CEncoder()\n\tChannel configuration not specified.\n" << "\n";
        EngineBox();
    }
    if (bitRate < 384000) {
        EngineMessage << "CEncoder::CEncoder()\n\tBit rate must be higher than 384000 bps for this release.\n"
                      << "\n";
        EngineBox();
    }

    // 6. and 7. Inputs and their common sampling frequency.
    OpenInputs();
    // The output and the report must not replace a source.
    CheckOutputIsNoInput();

    // 9. Configuration values.
    if (configurationMode == 0)
        ReadConfigurationFile();
    else
        SetFixedValues();

    // 10. Up to 48 kHz the total rate is the -b rate.
    if (samplingFrequency <= 48000)
        totalBitRate = bitRate;

    // 11. Presets.
    DispatchPreset();

    // 12. to 15.
    CheckConfiguration();

    // 16. and 17.
    CheckChannels();

    // 18. Frame geometry, budget, tables, coders and wiring.
    CodingSetup();
    // The frame's size follows from the budget alone: a size that the first
    // frame would refuse is refused here, before the output is touched.
    CheckFrameBytes();

    // 8. The output writer, created only now that every check has passed:
    // a construction that fails leaves an existing file as it was.
    CreateWriter();

    // 19. The report.
    WriteReport();
}

// Option values are attached to their letter, as in "-b768000". An argument without a leading dash
// is an input file, and the inputs keep the order in which they are given. Letters are accepted in
// either case.
void CEncoder::ParseArguments(int argc, char** argv)
{
    const char* defaultName = "DTS.wav";
    // Recorded so that the default name can be chosen after the loop. This way -o wins whether it
    // comes before or after -f.
    bool outputGiven = false;
    for (int i = 1; i < argc; ++i) {
        const char* arg = argv[i];
        if (arg[0] != '-') {
            // Checked before storing, so inputCount never runs past the end of inputNames.
            if (inputCount == kMaxInputs) {
                EngineMessage << "CEncoder::CEncoder():\n\tAt most " << kMaxInputs
                              << " input files can be given.\n" << "\n";
                EngineBox();
            }
            inputNames[inputCount++] = arg;
            continue;
        }
        const char letter = arg[1];
        // For a lone "-" the letter is the terminating null, and arg + 2 would point beyond the
        // string. Using arg + 1 gives an empty value instead, and the default case then rejects
        // the argument.
        const char* value = letter ? arg + 2 : arg + 1;
        switch (letter) {
        case 'b':
        case 'B':
            bitRate = LeadingNumber(value);
            break;
        case 'l':
        case 'L': {
            // In "-l3/2/.1" the front digit is at position 2, the rear digit at 4 and the LFE
            // digit at 7, after the slash and the dot. Missing positions read as 0, so "-l2" means
            // 2/0 without LFE.
            const int front = DigitAt(arg, 2), rear = DigitAt(arg, 4), lfe = DigitAt(arg, 7);
            // LFF is not among the constructor's defaults. It is set here for each -l, and a
            // command line without -l is refused later, so no value from an earlier encode
            // survives.
            LFF = lfe == 1 ? 2 : 0;
            // Rear channels need at least two front channels. This also means rear is 0 when front
            // is 1, so the formula below gives AMODE 0 for mono.
            if (front < 2 && rear >= 1) {
                EngineMessage << "CEncoder::CEncoder():\n\tInvalid channel configuration.\n" << "\n";
                EngineBox();
            }
            if (front == 1)
                AMODE = 2 * rear;
            else if (front == 3)
                AMODE = 2 * rear + 5;
            else
                AMODE = rear == 0 ? 2 : 2 * rear + 4;
            // Accepted layouts map as 1/0 to 0, 2/0 to 2, 3/0 to 5, 2/1 to 6, 3/1 to 7, 2/2 to 8
            // and 3/2 to 9. A layout of 3/3 would give 11 and stops here, which keeps AMODE a
            // valid index for kChannelsOfAmode.
            if (AMODE < 0 || AMODE > 9) {
                EngineMessage << "CEncoder::CEncoder():\n\tInvalid channel configuration (AMODE=" << AMODE << ")."
                              << "\n";
                EngineBox();
            }
            break;
        }
        case 'f':
        case 'F':
            if (value[0] == 'm' || value[0] == 'M') {
                byteOrder = 'm';
                // Big-endian output defaults to a raw file, so the default name changes with it.
                // An explicit -o still takes precedence.
                defaultName = "DTS.raw";
            } else if (value[0] == 'I') {
                byteOrder = 'i';
            }
            break;
        case 'o':
        case 'O':
            outputPath = value;
            outputGiven = true;
            break;
        case 'c':
        case 'C':
            // Any value other than 1 leaves CPF unchanged. The other switches below work the same
            // way, except -p.
            if (value[0] == '1')
                CPF = 1;
            break;
        case 'd':
        case 'D':
            if (value[0] == '1')
                DYNF = 1;
            break;
        case 'm':
        case 'M':
            if (value[0] == '1')
                MIX = 1;
            break;
        case 't':
        case 'T':
            if (value[0] == '1')
                TIMEF = 1;
            break;
        case 'x':
        case 'X':
            if (value[0] == '1')
                AUXF = 1;
            break;
        case 'a':
        case 'A':
            if (value[0] == '1')
                rearAttenuation = 1;
            break;
        case 'h':
        case 'H':
            if (value[0] == '1')
                HDCD = 1;
            break;
        case 's':
        case 'S':
            if (value[0] == '1')
                esMode = 1;
            break;
        case 'p':
        case 'P':
            // Reversed compared with the other switches: padding is the default, and only a 0
            // turns it off by setting streamMode to 1.
            if (value[0] == '0')
                streamMode = 1;
            break;
        case 'r':
        case 'R':
            // OpenInputs may replace this with 24 when a source has more bits than that.
            PCMR = LeadingNumber(value);
            break;
        case 'y':
        case 'Y':
            // Mode 0 makes the constructor read the configuration file; other numbers use the
            // fixed values. A -y without a number counts as 0.
            configurationMode = LeadingNumber(value);
            break;
        default:
            // The letter is null for a lone "-", so it is appended only when there is one.
            EngineMessage << "Invalid -";
            if (letter)
                EngineMessage << letter;
            EngineMessage << " flag specified." << "\n";
            EngineBox();
        }
    }
    if (!outputGiven)
        outputPath = defaultName;
}

// Opens the sources in command-line order and establishes their common sampling frequency, on
// which the writer, the rate budget and several checks depend.
void CEncoder::OpenInputs()
{
    std::vector<int> rates;
    for (int i = 0; i < inputCount; ++i) {
        inputs.push_back(MakeEngineInput());
        const int rate = inputs.back()->Open(inputNames[i]);
        // Ends up as the rate of the last file. The loop below compares each rate with it, so one
        // differing file anywhere is noticed: 48000 followed by 44100 fails at the first entry.
        samplingFrequency = rate;
        rates.push_back(rate);
        // Sources deeper than 24 bits are declared as 24, whatever -r said.
        if (inputs.back()->BitsPerSample() > 24)
            PCMR = 24;
    }
    for (int rate : rates) {
        if (rate != samplingFrequency) {
            EngineMessage << "CEncoder::CEncoder()\nSampling frequencies of the three input wave files are not equal\n"
                          << "\n";
            EngineBox();
        }
    }
    // Accepts 1000 to 96000 Hz inclusive.
    if (samplingFrequency < 1000 || samplingFrequency >= 96001) {
        EngineMessage << "Unsupported sampling frequency " << samplingFrequency << " Hz in the input audio files."
                      << "\n";
        // Leaves the constructor by an exception, so the caller must be ready to catch an int.
        // ~CEncoder does not run for an object whose constructor throws; the members already built
        // are destroyed individually.
        throw -1;
    }
}

// Above 48 kHz the output is a wave file at half the source rate, so 96000 Hz input gives a 48000
// Hz file, and the byte order does not affect this choice. At lower rates the byte order decides
// between wave and raw. The file is described as 16-bit stereo in each case.
void CEncoder::CreateWriter()
{
    writer = std::make_unique<CStereo>();
    if (samplingFrequency > 48000)
        writer->CreateWave(outputPath.c_str(), samplingFrequency / 2, 2, 16);
    else if (byteOrder == 'i')
        writer->CreateWave(outputPath.c_str(), samplingFrequency, 2, 16);
    else
        writer->CreateRaw(outputPath.c_str(), samplingFrequency, 2, 16);
    // The writer takes exactly one buffer: the word buffer's words.
    writer->channels = 1;
    // The channel count is set to 1 only after the file has been created with 2, so the file's
    // description stays stereo while the writer is fed from a single buffer.
    writer->AddChannel(wordBuffer->Words());
}

// Must run after OpenInputs, since it asks the opened inputs, and before CreateWriter and
// WriteReport, which create the files. The report counts too: an output "mix.wav" also writes
// "mix.txt".
void CEncoder::CheckOutputIsNoInput() const
{
    const std::string report = ReportPathFor(outputPath);
    const std::string* const written[2] = {&outputPath, &report};
    for (int i = 0; i < inputCount; ++i) {
        const CStereo& input = *inputs[static_cast<size_t>(i)];
        for (const std::string* path : written) {
            // Asks the input itself instead of comparing names with the text the user typed.
            if (!input.IsSameFile(path->c_str()))
                continue;
            // Comparing addresses tells which of the two paths matched, even if their texts were
            // alike.
            EngineMessage << "CEncoder::CEncoder():\n\t"
                          << (path == &outputPath ? "The output file " : "The report file ") << *path
                          << " is the input file " << inputNames[i] << ".\n"
                          << "\tWriting it would destroy the source; choose another output file name.\n"
                          << "\n";
            EngineBox();
        }
    }
}

// Validates the values left by the configuration step and the preset. Some out-of-range values are
// adjusted silently and others stop the encoder, so this has to run before CodingSetup uses them.
void CEncoder::CheckConfiguration()
{
    // 12.
    if (huffmanAbitsLimit > 0)
        huffmanAbitsLimit = 10;

    // 13.
    if (frameSize != 256 && frameSize != 512 && frameSize != 1024 && frameSize != 2048 && frameSize != 4096) {
        EngineMessage << "\nCEncoder::CEncoder():\n"
                      << "\tFrame size " << frameSize << " must be either 256, 512, 1024, 2048, or 4096.\n"
                      << "\n";
        EngineBox();
    }

    // 14.
    if (predictionSubbands > VQSB)
        predictionSubbands = VQSB;
    // Too large a count has already been lowered to VQSB: with VQSB at 32, 40 becomes 32. A
    // negative count has no such reading and is refused.
    if (predictionSubbands < 0) {
        EngineMessage << "\nCEncoder::CEncoder:\n"
                      << "\tThe number of subbands in which PMode can be on is " << predictionSubbands
                      << "\n\tWhich is out of [0," << VQSB << "].\n"
                      << "\n";
        EngineBox();
    }
    if (transientSubbands > VQSB)
        transientSubbands = VQSB;
    // Same rule as for prediction: the upper end is clamped, the lower end is an error.
    if (transientSubbands < 0) {
        EngineMessage << "\nCEncoder::CEncoder:\n"
                      << "\tThe number of subbands in which TMode can be on is " << transientSubbands
                      << "\n\tWhich is out of [0," << VQSB << "].\n"
                      << "\n";
        EngineBox();
    }

    // 15.
    if (samplingFrequency > 48000 && VQSB != 32) {
        EngineMessage << "CEncoder::CEncoder():\n"
                      << "\tVQSB = " << VQSB << "\n"
                      << "\tBut it must be 32 for sampling frequency higher than 48 kHz.\n"
                      << "\n";
        EngineBox();
    }
}

// Compares the channels found in the files with those the layout asks for, then derives the rate
// per channel. It needs opened inputs and an AMODE from 0 to 9.
void CEncoder::CheckChannels()
{
    channelsProvided = 0;
    for (const auto& input : inputs)
        channelsProvided += input->channels;
    // The LFE channel is counted here just for the comparison with the files. For 3/2/.1 the sum
    // is 5 + 1 = 6, which three stereo files satisfy.
    primaryChannels = kChannelsOfAmode[AMODE] + (LFF != 0 ? 1 : 0);
    if (channelsProvided != primaryChannels) {
        EngineMessage << "CEncoder::CEncoder():\n"
                      << "\tEncoder is configured to expect " << primaryChannels << " channels (primary+LFE)\n"
                      << "\tBut input audio files provide " << channelsProvided << " channels."
                      << "\n";
        // Too few channels cannot be encoded, so this throws.
        if (channelsProvided < primaryChannels)
            throw kInitFailedText;
        // Surplus channels only produce a warning, and construction goes on with the layout from
        // -l.
        EngineMessage << "\tThe extra channels will not be used --- this is a warning.\n" << "\n";
    }
    // Takes the LFE out again, so that primaryChannels means the full-band channels from here on,
    // as the division below expects.
    if (LFF != 0)
        primaryChannels -= 1;
    // In kbit/s, truncated: 1536000 bit/s over 5 channels is 307.2 and becomes 307. The LFE gets
    // no share of this figure.
    kbpsPerChannel = static_cast<int>(bitRate * 0.001 / primaryChannels);
}

void CEncoder::WriteReport()
{
    const std::string path = ReportPathFor(outputPath);
    keptReportPath.clear();
    bool kept = false;
    FILE* f = OpenReport(path, kept);
    if (kept)
        keptReportPath = path;
    if (!f)
        return;
    const char* title;
    switch (configurationMode) {
    case 1:
        title = kReportTitles[0];
        break;
    case 2:
        title = samplingFrequency == 44100 ? kReportTitles[1] : kReportTitles[2];
        break;
    case 3:
        title = kReportTitles[3];
        break;
    default:
        title = kReportTitles[4];
    }
    std::fprintf(f, "%s\n\n", title);
    std::fprintf(f, "Core Bit Rate            = %d bps\n", bitRate);
    if (samplingFrequency > 48000)
        std::fprintf(f, "Total Bit Rate            = %d bps\n", totalBitRate);
    std::fprintf(f, "Frame Size               = %d samples\n", frameSize);
    std::fprintf(f, "Pad zeros at end of frame= %s\n", streamMode == 0 ? "Yes" : "No");
    std::fprintf(f, "Channel Layout           = %s%s\n", LayoutText(AMODE), LFF != 0 ? "/.1" : "");
    std::fprintf(f, "Sampling Frequency       = %d Hz\n", samplingFrequency);
    std::fprintf(f, "Bits Per Input Sample    = %d\n", inputs.empty() ? 0 : inputs[0]->BitsPerSample());
    std::fprintf(f, "QMF Filter               = %s\n", FILTS != 0 ? "Perfect reconstruction" : "Nonperfect reconstruction");
    std::fprintf(f, "Rear channel attenuation = %sdB\n", rearAttenuation == 1 ? "3 " : "0 ");
    std::fprintf(f, "HDCD                     = %s\n", HDCD == 1 ? "Yes" : "No");
    std::fprintf(f, "ES                       = %s\n", esMode == 1 ? "Yes" : "No");
    std::fprintf(f, "Compressed audio file    = %s\n", outputPath.c_str());
    // The stream carries neither time codes nor auxiliary data.
    if (TIMEF)
        std::fprintf(f, "Time stamp               = Not embedded (-t has no effect)\n");
    if (AUXF)
        std::fprintf(f, "Auxiliary data           = Not embedded (-x has no effect)\n");
    std::fclose(f);
}

CEncoder::~CEncoder()
{
    // The inputs and the writer go first. The writer was handed the words of wordBuffer, so it is
    // released before that buffer is.
    inputs.clear();
    writer.reset();
    coders.reset();
    lfeCoder.reset();
    abitsTable.reset();
    wordBuffer.reset();
    // The run-time tables belong to this object as well.
    scaleFactorTable = extensionScaleFactorTable = jointScaleTable = stepSizeTable = nullptr;
    // The plain table pointers are already null at this point, so none of them is left pointing at
    // a table freed here.
    ownedScaleFactorTable.reset();
    ownedExtensionScaleFactorTable.reset();
    ownedJointScaleTable.reset();
    ownedStepSizeTable.reset();
}
