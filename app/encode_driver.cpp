#include "app/encode_driver.h"

#include "app/channel_reader.h"
#include "app/encode_job.h"
#include "app/file_picks.h"
#include "app/name_tables.h"
#include "app/ormalin_encoder.h"
#include "app/profile_keys.h"
#include "app/text_case.h"
#include "audio/wave_file.h"
#include "engine/encoder.h"
#include "platform/message_box.h"
#include "platform/paths.h"

#include <exception>
#include <memory>

std::string startupDirectory;

namespace {

constexpr int kEndOfEncode = 999;

// True when the path's last four characters are ".wav" in any case.
bool EndsInWav(const std::string& path) { return EndsWithIgnoringCase(path, ".wav"); }

// The engine's inputs are this job's channel readers while the engine lives.
class ScopedChannelInputs {
public:
    explicit ScopedChannelInputs(const EncodeJobParams& job)
    {
        SetEngineInputFactory([&job] { return std::make_unique<ChannelReader>(job); });
    }
    ~ScopedChannelInputs() { SetEngineInputFactory(nullptr); }
    ScopedChannelInputs(const ScopedChannelInputs&) = delete;
    ScopedChannelInputs& operator=(const ScopedChannelInputs&) = delete;
};

void ReportException(const std::string& what)
{
    ShowMessageBox("Exception from encoding process: " + what);
}

}  // namespace

std::vector<std::string> BuildEncoderArguments(const Profile& profile, int32_t rateHz, bool lfeLoaded,
                                               const std::string& destination)
{
    std::vector<std::string> args;
    args.emplace_back("cppencoder");

    int32_t bitRate = DtsBitRates[0];
    if (rateHz != 44100) {
        const int32_t index = ReadOption(profile, Option::DtsBitrateIndex);
        bitRate = DtsBitRates[index == 1 || index == 2 ? static_cast<size_t>(index) : 1];
    }
    args.push_back("-b" + std::to_string(bitRate));
    args.emplace_back(lfeLoaded ? "-l3/2/.1" : "-l3/2/.0");
    if (!EndsInWav(destination))
        args.emplace_back("-fm");
    // The padding follows the destination itself, not "PAD ZEROS": that key
    // is written only when a destination is picked, so a destination read
    // from a settings file would keep the padding of an earlier pick.
    if (IsCompactDestination(destination))
        args.emplace_back("-p0");
    if (ReadOption(profile, Option::SurroundDownmix) != 0)
        args.emplace_back("-a1");
    args.push_back("-o" + destination);
    for (const char* name : {"1", "2", "3", "4", "5", "6"})
        args.emplace_back(name);
    return args;
}

void RunReportingEngineExceptions(const std::function<void()>& body)
{
    try {
        body();
    } catch (const char* text) {
        ReportException(text ? text : "");
    } catch (int value) {
        if (value != kEndOfEncode)
            ReportException("error " + std::to_string(value));
    } catch (const std::exception& e) {
        ReportException(e.what());
    } catch (...) {
        ReportException("unknown error");
    }
}

int COrmalinEncoder::RunEncode(const EncodeJobParams& job)
{
    // The progress and the stop request were set by the job's starter before
    // this thread existed; a stop requested since then must stand.
    RunReportingEngineExceptions([&] {
        const CWaveFile* lfe = job.readers[SlotLfe];
        const CWaveFile* output = job.readers[SlotDestination];
        const std::string destination = output ? output->GetPath() : std::string();

        // The engine keeps pointers into these texts: both vectors outlive it.
        std::vector<std::string> args =
            BuildEncoderArguments(profile_, job.rateHz, lfe && lfe->loaded != 0, destination);
        std::vector<char*> argv;
        argv.reserve(args.size() + 1);
        for (std::string& arg : args)
            argv.push_back(arg.data());
        argv.push_back(nullptr);

        // The engine opens its tables relative to the current directory,
        // which the file dialogs may have moved. A failure is not reported: a
        // table found nowhere gets the engine's own message.
        SetCurrentDirectory(startupDirectory);

        if (destination.empty()) {
            ShowMessageBox("No destination output file specified.");
            return;
        }

        ScopedChannelInputs inputs(job);
        // Destroyed whichever way the run ends; its destructor closes the
        // output, which is consistent after every frame.
        CEncoder encoder(static_cast<int>(args.size()), argv.data());
        encoder.DTSEncoder();
    });
    return 0;
}
