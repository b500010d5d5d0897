// What an independent decoder makes of our streams: ffmpeg decodes them and
// the tests compare every decoded channel with its source.
#pragma once

#include <string>
#include <vector>

struct DecodedStream {
    bool ok = false;
    std::string error;      // ffmpeg's error output
    int channels = 0;
    int sampleRate = 0;
    std::string layout;     // ffprobe's channel layout name
    std::vector<std::vector<double>> samples;  // per channel, full scale 1.0
};

// Decodes a DTS stream with ffmpeg; demuxer is ffmpeg's -f value ("dts" for
// a raw stream) or empty to let ffmpeg probe the file.
DecodedStream DecodeWithFfmpeg(const std::string& path, const std::string& demuxer = "dts");

// The best match of a source in a decoded channel: the lag (decoded sample
// index minus source index) within maxLag that minimises the error, and the
// signal-to-noise ratio in dB at that lag over the source's samples that
// both cover (skipping `skip` source samples at the start).
struct Alignment {
    int lag = 0;
    double snrDb = -1e9;
};
Alignment BestAlignment(const std::vector<double>& source, const std::vector<double>& decoded, int minLag, int maxLag,
                        size_t skip);

// Strips the 44-byte header of a WAV file written by the engine and stores
// its payload, the raw stream, at rawPath.
bool ExtractWavPayload(const std::string& wavPath, const std::string& rawPath);

// Decodes what the encoder wrote: a raw stream as it is, a ".wav" output by
// its payload (stored beside it as "<output>.payload.dts").
DecodedStream DecodeEncoderOutput(const std::string& output);
