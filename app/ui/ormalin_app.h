// The application object: start-up in order, the single settings document
// with its manager, the main frame with the main form as its view, the
// preview player's lifetime, the command-line surround project and the
// about box.
#pragma once

#include "app/document_manager.h"
#include "app/ormalin_doc.h"
#include "app/ui/qt_file_dialogs.h"
#include "platform/profile.h"
#include "platform/wave_out.h"

#include <memory>
#include <string>
#include <vector>

class CMainFrame;
class CWavePlayer;
class COrmalinDlg;

class COrmalinApp {
public:
    // profile: the application's profile (the user's, or a test's); dialogs:
    // the file pickers, null for the Qt ones; waveOut: the wave-out devices
    // the preview plays on, null for the machine's (ALSA).
    explicit COrmalinApp(std::unique_ptr<Profile> profile, FileDialogs* dialogs = nullptr,
                         std::unique_ptr<WaveOut> waveOut = nullptr);
    // Stops the preview, closes the frame (and with it the form), then
    // releases the player before anything else of the application goes.
    ~COrmalinApp();
    COrmalinApp(const COrmalinApp&) = delete;
    COrmalinApp& operator=(const COrmalinApp&) = delete;

    // The one application object, or null.
    static COrmalinApp* Instance();

    // Start-up with the process's arguments (arguments[0] the program).
    // False when the program must end without a window.
    bool InitInstance(const std::vector<std::string>& arguments);

    // When the command-line text names a surround project, loads the set
    // from its Left Front file. Nothing is cleared unless the whole set can
    // be loaded; otherwise "Unable to open surround project".
    void OpenSurroundProject();

    // dir := the installed data folder.
    void ReadInstallDir(std::string& dir);

    // The commands of the application: About, New, Open, Save, Save As, the
    // recent files and Exit. False for any other.
    bool OnCommand(int id);
    void OnAppAbout();

    Profile& profile() { return *profile_; }
    DocumentManager& Documents() { return *documents_; }
    COrmalinDoc& Document() { return *document_; }
    CMainFrame* Frame() const { return frame_.get(); }
    COrmalinDlg* Form() const { return form_; }
    // The wave-out devices the preview plays on (and the Device Options
    // dialog lists); null before start-up created the player.
    WaveOut* WaveOutDevices() const { return waveOut_.get(); }
    const std::string& CommandLineText() const { return commandLine_; }

private:
    void CreatePlayer();
    void DestroyPlayer();

    std::unique_ptr<Profile> profile_;
    QtFileDialogs qtDialogs_;
    FileDialogs* dialogs_;
    std::unique_ptr<COrmalinDoc> document_;
    std::unique_ptr<DocumentManager> documents_;
    std::unique_ptr<WaveOut> waveOut_;
    std::unique_ptr<CWavePlayer> player_;
    std::unique_ptr<CMainFrame> frame_;
    COrmalinDlg* form_ = nullptr;  // owned by the frame
    std::string commandLine_;
};
