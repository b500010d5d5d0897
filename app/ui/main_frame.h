// The main frame window: title "DTS Encoder", minimise and maximise boxes,
// no sizing border, no toolbar or status bar; menu 128 and the keys of
// accelerator table 128; the help, web and legal commands. Commands are
// routed to the frame, then to the view (the main form), then to the
// application.
#pragma once

#include <QMainWindow>

#include <map>
#include <vector>

class COrmalinApp;
class COrmalinDlg;
class QAction;
class QMenu;

class CMainFrame : public QMainWindow {
    Q_OBJECT
public:
    explicit CMainFrame(COrmalinApp& app);
    ~CMainFrame() override;

    // Window creation: position (0, 0), title and window decorations.
    bool PreCreateWindow();
    int OnCreate();

    // Greys (or enables) the three top-level menus, Setup, Options and
    // Help, and with them the keys of their commands: while they are
    // greyed, New, Open, Save and Help do not run from the keyboard either.
    // False when the frame has no menu.
    bool EnableMenus(bool enable);
    bool MenuEnabled(int position) const;

    // The view the frame shows, the main form.
    void SetView(COrmalinDlg* form);
    COrmalinDlg* GetActiveView() const { return view_; }

    // Gives the view exactly this size and the frame the size that shows
    // it, and fixes it (there is no sizing border).
    void FitClientTo(QWidget* view, int width, int height);

    // Runs a command as the menu or a key gives it; false when nothing
    // handles it (or its menu is greyed).
    bool OnCommand(int id);

    // The menu bar's entries: the top-level menus by position, and the
    // action of a command.
    QMenu* TopMenu(int position) const;
    QAction* MenuCommand(int id) const;
    // The key actions of the accelerator table, in table order.
    const std::vector<QAction*>& AcceleratorActions() const { return accelerators_; }

    // Puts the document manager's recent files (at most four) in the Setup
    // menu, or the greyed "Recent File" placeholder when there are none.
    void UpdateRecentFileMenu();

    void OnWebSite();
    void OnHelp();
    void OnLegal();
    void OnDeviceOptions();
    void OnEncoderOptions();

signals:
    // Every command that reached a handler, after it ran.
    void commandHandled(int id);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void BuildMenus();
    void BuildAccelerators();
    // The top-level menu holding the command, or -1 for a command of no menu.
    int MenuOfCommand(int id) const;
    bool OnFrameCommand(int id);
    // Hands the file of the installed data folder to the desktop.
    void OpenInstalledFile(const char* suffix);

    COrmalinApp& app_;
    COrmalinDlg* view_ = nullptr;
    std::vector<QMenu*> menus_;
    std::map<int, QAction*> menuCommands_;
    std::vector<QAction*> accelerators_;
    std::vector<QAction*> recentActions_;
    QAction* recentPlaceholder_ = nullptr;
};
