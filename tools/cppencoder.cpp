// The command-line encoder: hands its argument vector to the engine and runs
// it with the engine's own WAV inputs.
#include "engine/coding_tables.h"
#include "engine/encoder.h"
#include "engine/engine_message.h"

#include <algorithm>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <string>

namespace {

// The engine appends its notes (inputs that a layout leaves unused, a bit
// rate that is not a standard one) to its message and goes on; a box shows
// them only when a later error ends the run. The command line prints them
// as they come, so that a run that succeeds says what it dropped too.
class EngineNotes {
public:
    // Prints what the engine appended since the last call, with a line end.
    void Print()
    {
        const std::string& text = EngineMessage.str();
        if (text.size() <= shown_)
            return;
        const std::string fresh = text.substr(shown_);
        shown_ = text.size();
        std::fputs(fresh.c_str(), stderr);
        if (fresh.back() != '\n')
            std::fputc('\n', stderr);
    }

    // What the engine appended since the last call, for an error report.
    std::string Unshown() const { return EngineMessage.str().substr(std::min(shown_, EngineMessage.str().size())); }

private:
    size_t shown_ = 0;
};

}  // namespace

int main(int argc, char** argv)
{
    // A write beyond the file-size limit then fails with an error that the
    // engine reports, instead of ending the process without a word.
    std::signal(SIGXFSZ, SIG_IGN);
    LoadStartupTables();
    EngineNotes notes;
    try {
        CEncoder encoder(argc, argv);
        notes.Print();
        // The report never replaces a file of the user's; the stream is
        // written all the same.
        if (!encoder.KeptReportPath().empty())
            std::fprintf(stderr,
                         "Warning: %s exists and is not a report of this encoder; the report was not written.\n",
                         encoder.KeptReportPath().c_str());
        encoder.DTSEncoder();
    } catch (const char* text) {
        // The end of the inputs is the normal end of a run.
        if (std::strcmp(text, kEndOfInputText) == 0) {
            notes.Print();
            return 0;
        }
        std::fprintf(stderr, "%s%s\n", notes.Unshown().c_str(), text);
        return 1;
    } catch (int value) {
        std::fprintf(stderr, "%sException from encoding process: error %d\n", notes.Unshown().c_str(), value);
        return 1;
    }
    return 0;
}
