// A test ALSA configuration with no sound card: every PCM it defines is of
// type "file" over a "null" slave, so that what is played to it is written
// to a raw file in a folder of the test's. Besides the named PCMs it defines
// "default" and an "iec958" PCM whose file name records the channel status
// bytes AES0, AES1 and AES3 it was opened with.
//
// The constructor points ALSA_CONFIG_PATH of this process at the
// configuration (nothing else reads the machine's own); the destructor
// restores the previous value.
#pragma once

#include "tests/test_support.h"

#include <cstdlib>
#include <optional>
#include <string>
#include <vector>

class CaptureAlsaConfig {
public:
    explicit CaptureAlsaConfig(const std::vector<std::string>& names)
    {
        if (const char* previous = std::getenv("ALSA_CONFIG_PATH"))
            previous_ = previous;
        std::string text;
        for (const std::string& name : names)
            text += CapturePcm(name, "\"" + Capture(name) + "\"");
        text += CapturePcm("!default", "\"" + Capture("default") + "\"");
        text += "pcm.iec958 {\n"
                "  @args [ AES0 AES1 AES2 AES3 ]\n"
                "  @args.AES0 { type integer default 4 }\n"
                "  @args.AES1 { type integer default 0 }\n"
                "  @args.AES2 { type integer default 0 }\n"
                "  @args.AES3 { type integer default 0 }\n" +
                Body("{ @func concat strings [ \"" + dir_.path() + "/iec958-\" $AES0 \"-\" $AES1 \"-\" $AES3 \".raw\" ] }") +
                "}\n";
        path_ = dir_.file("asound.conf");
        WriteFileText(path_, text);
        setenv("ALSA_CONFIG_PATH", path_.c_str(), 1);
    }

    ~CaptureAlsaConfig()
    {
        if (previous_)
            setenv("ALSA_CONFIG_PATH", previous_->c_str(), 1);
        else
            unsetenv("ALSA_CONFIG_PATH");
    }

    CaptureAlsaConfig(const CaptureAlsaConfig&) = delete;
    CaptureAlsaConfig& operator=(const CaptureAlsaConfig&) = delete;

    // The file that captures what is played to the PCM of that name.
    std::string Capture(const std::string& name) const { return dir_.file(name + ".raw"); }
    // The file of the "iec958" PCM opened with these status bytes.
    std::string IecCapture(int aes0, int aes1, int aes3) const
    {
        return dir_.file("iec958-" + std::to_string(aes0) + "-" + std::to_string(aes1) + "-" +
                         std::to_string(aes3) + ".raw");
    }

private:
    static std::string Body(const std::string& file)
    {
        return "  type file\n"
               "  slave.pcm { type null }\n"
               "  file " + file + "\n"
               "  format \"raw\"\n"
               "  hint { show on description \"Capture to a file\" }\n";
    }

    static std::string CapturePcm(const std::string& name, const std::string& file)
    {
        return "pcm." + name + " {\n" + Body(file) + "}\n";
    }

    TempDir dir_;
    std::string path_;
    std::optional<std::string> previous_;
};
