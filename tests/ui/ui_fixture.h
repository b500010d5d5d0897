// The application started as a user starts it, with a profile in a
// temporary folder, scripted file pickers and recorded message boxes.
#pragma once

#include "app/ui/main_frame.h"
#include "app/ui/ormalin_app.h"
#include "app/ui/ormalin_dlg.h"
#include "tests/fakes/fake_wave_out.h"
#include "tests/fakes/recording_message_box.h"
#include "tests/fakes/recording_shell_opener.h"
#include "tests/fakes/scripted_file_dialogs.h"
#include "tests/test_support.h"

#include <QApplication>
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

class UiTest : public ::testing::Test {
protected:
    // A profile file of its own for every test.
    Profile& NewProfile()
    {
        profilePath = dir.file("profile.ini");
        pendingProfile = CreateIniFileProfile(profilePath);
        return *pendingProfile;
    }

    // Starts the application; the profile is the one NewProfile made, or a
    // fresh one. The preview plays on backend, or when there is none on a
    // fake backend with the devices of deviceSpecs (waveOut).
    void Start(const std::vector<std::string>& arguments = {"ormalin"}, std::unique_ptr<WaveOut> backend = nullptr)
    {
        if (!pendingProfile)
            NewProfile();
        if (!backend) {
            auto fake = std::make_unique<FakeWaveOut>(deviceSpecs);
            waveOut = fake.get();
            backend = std::move(fake);
        }
        app = std::make_unique<COrmalinApp>(std::move(pendingProfile), &dialogs, std::move(backend));
        ASSERT_TRUE(app->InitInstance(arguments));
        QApplication::processEvents();
    }

    void TearDown() override
    {
        app.reset();
        waveOut = nullptr;
        QApplication::processEvents();
    }

    // A mono 16-bit WAV file of the given length in frames.
    std::string MonoWav(const std::string& name, int frames = 4800, int rate = 48000)
    {
        const std::string path = dir.file(name);
        WritePcmWav(path, rate, 16, 1, std::vector<int32_t>(static_cast<size_t>(frames), 1000));
        return path;
    }

    // The texts of the boxes shown so far.
    std::vector<std::string> BoxTexts() const
    {
        std::vector<std::string> texts;
        for (const auto& box : boxes.boxes)
            texts.push_back(box.text);
        return texts;
    }

    CMainFrame& frame() { return *app->Frame(); }
    COrmalinDlg& form() { return *app->Form(); }
    Profile& profile() { return app->profile(); }

    TempDir dir;
    std::string profilePath;
    std::unique_ptr<Profile> pendingProfile;
    RecordingMessageBox boxes;
    RecordingShellOpener shell;
    ScriptedFileDialogs dialogs;
    std::vector<FakeWaveOut::DeviceSpec> deviceSpecs;
    FakeWaveOut* waveOut = nullptr;  // owned by the application
    std::unique_ptr<COrmalinApp> app;
};
