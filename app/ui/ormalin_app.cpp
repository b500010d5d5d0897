#include "app/ui/ormalin_app.h"

#include "app/command_line.h"
#include "app/encode_driver.h"
#include "app/shell_targets.h"
#include "app/ui/about_dlg.h"
#include "app/ui/main_frame.h"
#include "app/ui/ormalin_dlg.h"
#include "app/version_info.h"
#include "audio/wave_player.h"
#include "platform/message_box.h"
#include "platform/paths.h"
#include "res/resource_ids.h"

#include <QCoreApplication>

#include <csignal>

using namespace Res;

namespace {

COrmalinApp* theApp = nullptr;

constexpr const char* kUnableToOpenProject = "Unable to open surround project";

}  // namespace

COrmalinApp::COrmalinApp(std::unique_ptr<Profile> profile, FileDialogs* dialogs,
                         std::unique_ptr<WaveOut> waveOut)
    : profile_(std::move(profile)), dialogs_(dialogs ? dialogs : &qtDialogs_), waveOut_(std::move(waveOut))
{
    theApp = this;
}

COrmalinApp::~COrmalinApp()
{
    // An encode worker reads the form's files and may wait for a box shown
    // on the frame: it ends while the frame is still whole. The player reads
    // the form's files while it plays: it stops before the form goes, and
    // goes itself before the application object ends.
    if (form_)
        form_->EndEncodeWorker();
    if (document_ && form_)
        document_->RemoveView(form_);
    frame_.reset();
    form_ = nullptr;
    DestroyPlayer();
    SetApplicationProfile(nullptr);
    if (theApp == this)
        theApp = nullptr;
}

COrmalinApp* COrmalinApp::Instance() { return theApp; }

bool COrmalinApp::InitInstance(const std::vector<std::string>& arguments)
{
    // A write beyond the file-size limit then fails with an error that the
    // engine reports, instead of ending the program without a word.
    std::signal(SIGXFSZ, SIG_IGN);
    QCoreApplication::setOrganizationName("Quillbrook Audio Software");
    QCoreApplication::setApplicationName(kApplicationName);
    SetApplicationProfile(profile_.get());

    // One document, with a recent-file list of four in the profile.
    document_ = std::make_unique<COrmalinDoc>(*profile_);
    documents_ = std::make_unique<DocumentManager>(*document_, *profile_, *dialogs_);

    // The player exists before the form's first initial update reads its
    // configuration.
    CreatePlayer();

    frame_ = std::make_unique<CMainFrame>(*this);
    form_ = new COrmalinDlg(*profile_, frame_.get());
    form_->SetFileDialogs(dialogs_);
    frame_->SetView(form_);
    document_->AddView(form_);
    qtDialogs_.SetOwner(frame_.get());

    // Whatever the command line says, start-up opens a new, untitled document.
    if (!documents_->NewDocument())
        return false;
    frame_->UpdateRecentFileMenu();
    frame_->show();
    frame_->repaint();

    startupDirectory = CurrentDirectory();
    commandLine_ = CommandLineArgumentText(arguments);
    if (!commandLine_.empty())
        OpenSurroundProject();
    return true;
}

void COrmalinApp::OpenSurroundProject()
{
    // Only the test is made in lower case; the path is opened as given.
    if (!NamesSurroundProject(commandLine_) || !form_)
        return;
    const std::string path = AbsoluteAgainst(commandLine_, startupDirectory);
    std::string why;
    if (!form_->SurroundSetLoadable(path, &why)) {
        if (!why.empty())
            ShowMessageBox(why);
        ShowMessageBox(kUnableToOpenProject);
        return;
    }
    form_->ClearAllChannels();
    if (!form_->LoadLeftFront(path))
        ShowMessageBox(kUnableToOpenProject);
}

void COrmalinApp::ReadInstallDir(std::string& dir) { ::ReadInstallDir(dir); }

bool COrmalinApp::OnCommand(int id)
{
    if (id >= ID_FILE_MRU_FILE1 && id < ID_FILE_MRU_FILE1 + static_cast<int>(DocumentManager::kRecentFileCount)) {
        documents_->OpenRecentFile(static_cast<size_t>(id - ID_FILE_MRU_FILE1));
        return true;
    }
    switch (id) {
    case ID_APP_ABOUT: OnAppAbout(); return true;
    case ID_FILE_NEW: documents_->NewDocument(); return true;
    case ID_FILE_OPEN: documents_->OpenDocument(); return true;
    case ID_FILE_SAVE: documents_->SaveDocument(); return true;
    case ID_FILE_SAVE_AS: documents_->SaveDocumentAs(); return true;
    case ID_APP_EXIT:
        if (frame_)
            frame_->close();
        return true;
    default: return false;
    }
}

void COrmalinApp::OnAppAbout()
{
    const CVersionInfo info;
    CAboutDlg about(QString::fromStdString(AboutVersionText(info)), frame_.get());
    about.exec();
}

void COrmalinApp::CreatePlayer()
{
    if (!waveOut_)
        waveOut_ = CreateAlsaWaveOut();
    player_ = std::make_unique<CWavePlayer>(*waveOut_, *profile_);
    theWavePlayer = player_.get();
}

void COrmalinApp::DestroyPlayer()
{
    // Joins the callback thread, closes the devices and stores "BITLENGTH"
    // while the profile still exists.
    theWavePlayer = nullptr;
    player_.reset();
    waveOut_.reset();
}
