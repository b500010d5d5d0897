// The command-line encoder: hands its argument vector to the engine and runs
// it with the engine's own WAV inputs.
#include "engine/coding_tables.h"
#include "engine/encoder.h"
#include "engine/engine_message.h"

#include <csignal>
#include <cstdio>
#include <cstring>
#include <string>

namespace {

// The engine's construction appends its notes (inputs that a layout leaves
// unused, a bit rate that is not a standard one) to its message and goes
// on; a box shows them only when a later error ends the run. The command
// line prints them once construction is done, so that a run that succeeds
// says what it dropped too, and then clears them, so that a later error
// does not print them again. What the frames append is only the trace of
// a stuck allocation, which is not shown by itself: a box that ends the
// run shows it.
void PrintEngineNotes()
{
    const std::string& text = EngineMessage.str();
    if (text.empty())
        return;
    std::fputs(text.c_str(), stderr);
    if (text.back() != '\n')
        std::fputc('\n', stderr);
    EngineMessage.clear();
}

}  // namespace

int main(int argc, char** argv)
{
    // A write beyond the file-size limit then fails with an error that the
    // engine reports, instead of ending the process without a word.
    std::signal(SIGXFSZ, SIG_IGN);
    LoadStartupTables();
    try {
        CEncoder encoder(argc, argv);
        PrintEngineNotes();
        // The report never replaces a file of the user's; the stream is
        // written all the same.
        if (!encoder.KeptReportPath().empty())
            std::fprintf(stderr,
                         "Warning: %s exists and is not a report of this encoder; the report was not written.\n",
                         encoder.KeptReportPath().c_str());
        encoder.DTSEncoder();
    } catch (const char* text) {
        // The end of the inputs is the normal end of a run.
        if (std::strcmp(text, kEndOfInputText) == 0)
            return 0;
        std::fprintf(stderr, "%s%s\n", EngineMessage.str().c_str(), text);
        return 1;
    } catch (int value) {
        std::fprintf(stderr, "%sException from encoding process: error %d\n", EngineMessage.str().c_str(), value);
        return 1;
    }
    return 0;
}
