// The encode driver, COrmalinEncoder::RunEncode: turns the profile's
// settings and the job's readers into the engine's argument vector, returns
// to the start-up directory (the engine reads its tables relative to the
// current directory) and runs one engine, reporting how it ended.
#pragma once

#include "platform/profile.h"

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

// The current directory as start-up found it; the driver returns to it
// before every encode. Written once by the application's start-up before
// any encode thread exists, only read afterwards; empty until then.
extern std::string startupDirectory;

// The engine's argument vector: "cppencoder", "-b" with the bit rate (DTS CD
// at 44100 Hz, else "DTS BITRATE INDEX" 1 or 2, any other value counting as
// 1), "-l3/2/.1" or "-l3/2/.0", "-fm" unless the destination ends in ".wav"
// (any case), "-p0" for a compact destination (ending in "cpt" in any
// case), "-a1" when "SURROUND DOWNMIX" is
// not 0, "-o" joined to the whole destination path, then "1" to "6".
std::vector<std::string> BuildEncoderArguments(const Profile& profile, int32_t rateHz, bool lfeLoaded,
                                               const std::string& destination);

// Runs body and reports what it throws as the driver does: a text s as
// "Exception from encoding process: s", an integer n as "Exception from
// encoding process: error n", except 999, the normal end of an encode,
// which passes quietly. Other exceptions are reported too, so that none
// leaves the worker thread.
void RunReportingEngineExceptions(const std::function<void()>& body);
