/*
 * Builds the main window's menus and keyboard accelerators from the resource tables and routes
 * their command ids. A menu item or an accelerator key triggers an action that calls OnCommand,
 * which refuses the ids of a disabled menu and then asks the frame, the form and the application
 * in turn until one handles the id. An application-wide event filter keeps focused controls from
 * claiming the accelerator keys first. The recent-file entries of the first menu are rebuilt after
 * a handled command and before that menu opens. Commands reach the form only once SetView has set
 * it.
 */
#include "app/ui/main_frame.h"

#include "app/document_manager.h"
#include "app/shell_targets.h"
#include "app/ui/bitmaps.h"
#include "app/ui/ormalin_app.h"
#include "app/ui/ormalin_dlg.h"
#include "platform/message_box.h"
#include "platform/shell_open.h"
#include "res/menus.h"
#include "res/resource_ids.h"

#include <QAction>
#include <QApplication>
#include <QKeyEvent>
#include <QLayout>
#include <QMenu>
#include <QMenuBar>

#include <exception>

using namespace Res;

namespace {

constexpr const char* kFrameTitle = "DTS Encoder";

QString Text(std::string_view text) { return QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size())); }

int QtKey(VirtualKey key)
{
    switch (key) {
    case VirtualKey::C: return Qt::Key_C;
    case VirtualKey::N: return Qt::Key_N;
    case VirtualKey::O: return Qt::Key_O;
    case VirtualKey::S: return Qt::Key_S;
    case VirtualKey::V: return Qt::Key_V;
    case VirtualKey::X: return Qt::Key_X;
    case VirtualKey::Z: return Qt::Key_Z;
    case VirtualKey::Back: return Qt::Key_Backspace;
    case VirtualKey::Delete: return Qt::Key_Delete;
    case VirtualKey::Insert: return Qt::Key_Insert;
    case VirtualKey::F1: return Qt::Key_F1;
    case VirtualKey::F6: return Qt::Key_F6;
    case VirtualKey::Space: return Qt::Key_Space;
    }
    // A key newly used in the accelerator table needs a case above; without one it ends up as 0,
    // which names no Qt key.
    return 0;
}

QKeySequence KeySequence(const Accelerator& accelerator)
{
    int modifiers = 0;
    if (accelerator.modifiers & kCtrl)
        modifiers |= Qt::ControlModifier;
    if (accelerator.modifiers & kShift)
        modifiers |= Qt::ShiftModifier;
    if (accelerator.modifiers & kAlt)
        modifiers |= Qt::AltModifier;
    // Qt keeps the modifiers in bits above the key code, so OR joins them: Ctrl+S is 0x53 |
    // 0x04000000 = 0x04000053.
    return QKeySequence(QtKey(accelerator.key) | modifiers);
}

// The keys of the accelerator table, which the frame takes before any
// control of the window sees them: Space toggles playback also while a
// button or a field has the focus, and the keys of the commands without a
// handler (copy, paste, cut, undo, next and previous pane) do nothing, also
// in a field that would copy, paste or undo with them.
bool FrameTakesKey(const QKeyEvent& event)
{
    // Qt marks keys of the numeric pad with an extra modifier; with it removed, Delete or Insert
    // pressed there matches the table too.
    const QKeyCombination pressed(event.modifiers() & ~Qt::KeypadModifier, static_cast<Qt::Key>(event.key()));
    for (const Accelerator& accelerator : kMainAccelerators)
        if (KeySequence(accelerator)[0] == pressed)
            return true;
    return false;
}

}  // namespace

CMainFrame::CMainFrame(COrmalinApp& app) : app_(app)
{
    PreCreateWindow();
    OnCreate();
}

// The filter comes out before the members and base classes are destroyed, so events sent during
// the teardown no longer arrive here.
CMainFrame::~CMainFrame() { qApp->removeEventFilter(this); }

bool CMainFrame::PreCreateWindow()
{
    move(0, 0);
    setWindowTitle(kFrameTitle);
    // A caption with the system menu and the close box, no sizing border.
    setWindowFlags(Qt::Window | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowSystemMenuHint |
                   Qt::WindowCloseButtonHint);
    return true;
}

int CMainFrame::OnCreate()
{
    setWindowTitle(kFrameTitle);
    // Adds to the flags PreCreateWindow has set, so it has to run after it.
    setWindowFlags(windowFlags() | Qt::WindowMinimizeButtonHint | Qt::WindowMaximizeButtonHint);
    const QIcon icon = ApplicationIcon();
    if (!icon.isNull())
        setWindowIcon(icon);
    BuildMenus();
    BuildAccelerators();
    qApp->installEventFilter(this);
    return 0;
}

void CMainFrame::BuildMenus()
{
    for (const Menu& menu : kMainMenu) {
        QMenu* popup = menuBar()->addMenu(Text(menu.title));
        menus_.push_back(popup);
        for (const MenuItem& item : menu.items) {
            if (item.command == 0) {
                popup->addSeparator();
                continue;
            }
            QAction* action = popup->addAction(Text(item.text));
            action->setEnabled(!item.grayed);
            const int id = item.command;
            connect(action, &QAction::triggered, this, [this, id] { OnCommand(id); });
            menuCommands_[id] = action;
            // Remembered because UpdateRecentFileMenu inserts the file entries before this item
            // and hides it while there are any.
            if (id == ID_FILE_MRU_FILE1)
                recentPlaceholder_ = action;
        }
        if (popup == menus_.front())
            connect(popup, &QMenu::aboutToShow, this, &CMainFrame::UpdateRecentFileMenu);
    }
}

void CMainFrame::BuildAccelerators()
{
    for (const Accelerator& accelerator : kMainAccelerators) {
        // These actions are separate from those of the menu items, so disabling a menu does not
        // disable its keys; the check in OnCommand stops them instead.
        auto* action = new QAction(this);
        action->setShortcut(KeySequence(accelerator));
        action->setShortcutContext(Qt::WindowShortcut);
        const int id = accelerator.command;
        connect(action, &QAction::triggered, this, [this, id] { OnCommand(id); });
        addAction(action);
        accelerators_.push_back(action);
    }
}

bool CMainFrame::EnableMenus(bool enable)
{
    if (menus_.empty() || !menuBar())
        return false;
    for (QMenu* menu : menus_)
        menu->menuAction()->setEnabled(enable);
    menuBar()->update();
    return true;
}

bool CMainFrame::MenuEnabled(int position) const
{
    return position >= 0 && position < static_cast<int>(menus_.size()) &&
           menus_[static_cast<size_t>(position)]->menuAction()->isEnabled();
}

QMenu* CMainFrame::TopMenu(int position) const
{
    return position >= 0 && position < static_cast<int>(menus_.size()) ? menus_[static_cast<size_t>(position)]
                                                                          : nullptr;
}

QAction* CMainFrame::MenuCommand(int id) const
{
    auto found = menuCommands_.find(id);
    return found == menuCommands_.end() ? nullptr : found->second;
}

int CMainFrame::MenuOfCommand(int id) const
{
    // Recent-file ids count as the first menu's whether or not the table lists them, since their
    // entries are added at run time.
    if (id >= ID_FILE_MRU_FILE1 && id < ID_FILE_MRU_FILE1 + static_cast<int>(DocumentManager::kRecentFileCount))
        return 0;
    for (size_t position = 0; position < kMainMenu.size(); ++position)
        for (const MenuItem& item : kMainMenu[position].items)
            if (item.command == id)
                return static_cast<int>(position);
    // No menu holds the command; OnCommand then runs it without a check for a disabled menu.
    return -1;
}

void CMainFrame::SetView(COrmalinDlg* form)
{
    view_ = form;
    // The main window takes ownership of the form; view_ is just a pointer to it.
    setCentralWidget(form);
}

void CMainFrame::FitClientTo(QWidget* view, int width, int height)
{
    view->setFixedSize(width, height);
    if (layout())
        layout()->activate();
    // isVisibleTo also holds before the frame itself is shown, so the menu bar's height counts at
    // start-up. A view of 600 x 400 under a menu bar 22 high gives a frame of 600 x 422.
    const int menuHeight = menuBar() && menuBar()->isVisibleTo(this) ? menuBar()->sizeHint().height() : 0;
    setFixedSize(width, height + menuHeight);
}

bool CMainFrame::OnCommand(int id)
{
    const int menu = MenuOfCommand(id);
    if (menu >= 0 && !MenuEnabled(menu))
        return false;
    // The order decides who wins an id that several could handle: the first to return true ends
    // the chain. Without a form the id goes from the frame straight to the application.
    const bool handled = OnFrameCommand(id) || (view_ && view_->OnCommand(id)) || app_.OnCommand(id);
    if (handled) {
        UpdateRecentFileMenu();
        emit commandHandled(id);
    }
    return handled;
}

bool CMainFrame::OnFrameCommand(int id)
{
    switch (id) {
    case ID_DEVICE_OPTIONS: OnDeviceOptions(); return true;
    case ID_ENCODER_OPTIONS: OnEncoderOptions(); return true;
    case ID_WEB_SITE: OnWebSite(); return true;
    case ID_HELP_MANUAL: OnHelp(); return true;
    case ID_LEGAL: OnLegal(); return true;
    default: return false;
    }
}

void CMainFrame::UpdateRecentFileMenu()
{
    QMenu* setup = TopMenu(0);
    if (!setup || !recentPlaceholder_)
        return;
    for (QAction* action : recentActions_) {
        setup->removeAction(action);
        // Deleted later, not at once: OnCommand gets here while the triggered signal of the
        // clicked recent-file entry may still be running.
        action->deleteLater();
    }
    recentActions_.clear();
    const std::vector<std::string>& files = app_.Documents().RecentFiles();
    recentPlaceholder_->setVisible(files.empty());
    // The limit keeps the ids within the range that MenuOfCommand assigns to the first menu. The
    // first file gets "&1", its name and ID_FILE_MRU_FILE1, the second "&2" and the next id.
    for (size_t i = 0; i < files.size() && i < DocumentManager::kRecentFileCount; ++i) {
        auto* action =
            new QAction(QString("&%1 %2").arg(i + 1).arg(QString::fromStdString(ReadableName(files[i]))), setup);
        const int id = ID_FILE_MRU_FILE1 + static_cast<int>(i);
        connect(action, &QAction::triggered, this, [this, id] { OnCommand(id); });
        // Inserting each entry before the same item keeps them in the order of the list.
        setup->insertAction(recentPlaceholder_, action);
        recentActions_.push_back(action);
    }
}

void CMainFrame::OnWebSite()
{
    ShellOpenWebAddress(WebSiteAddress(app_.profile()));
}

void CMainFrame::OnHelp() { OpenInstalledFile(kHelpManualSuffix); }

void CMainFrame::OnLegal() { OpenInstalledFile(kLegalTextSuffix); }

void CMainFrame::OpenInstalledFile(const char* suffix)
{
    // Whatever fails on the way is ignored: the command reports nothing.
    try {
        std::string dir;
        app_.ReadInstallDir(dir);
        // The two parts are joined as they are, with no separator added.
        ShellOpenFile(dir + suffix);
    } catch (const std::exception&) {
    }
}

bool CMainFrame::eventFilter(QObject* watched, QEvent* event)
{
    // A control with the focus would take some of the keys for itself (a
    // button presses on Space, a field types a blank or pastes); the
    // accelerator comes first in this window. Other windows, message boxes
    // and dialogs, keep their keys.
    if (event->type() == QEvent::ShortcutOverride) {
        auto* widget = qobject_cast<QWidget*>(watched);
        // Returning true ends the delivery with the event still unaccepted, so Qt goes on to look
        // for a shortcut and triggers the action from BuildAccelerators. If the control saw the
        // event, it could accept it and get the key as ordinary input.
        if (widget && widget->window() == this && FrameTakesKey(*static_cast<QKeyEvent*>(event)))
            return true;
    }
    return QMainWindow::eventFilter(watched, event);
}
