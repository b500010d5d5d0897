// Message boxes of the application, shown with Qt on the user-interface
// thread. A call from another thread (the encode worker) waits until the
// user has closed the box that the user-interface thread shows for it; a
// posted box never waits.
#pragma once

#include "platform/message_box.h"
#include "platform/message_sink.h"

#include <QObject>
#include <QPointer>
#include <QWidget>

class QtMessageBoxService : public QObject, public MessageBoxService {
    Q_OBJECT
public:
    // Lives on the thread that constructs it, the user-interface thread.
    QtMessageBoxService();
    ~QtMessageBoxService() override;

    // The window that owns the boxes (the main window); null: none.
    void SetOwner(QWidget* owner) { owner_ = owner; }

    MessageAnswer Show(const std::string& text, const std::string& caption, MessageButtons buttons,
                       MessageIcon icon) override;
    // Queues the box on the user-interface thread and returns at once (the
    // preview's callback thread must not wait for the user).
    void Post(const std::string& text, const std::string& caption, MessageButtons buttons,
              MessageIcon icon) override;

private:
    MessageAnswer ShowHere(const std::string& text, const std::string& caption, MessageButtons buttons,
                           MessageIcon icon);

    QPointer<QWidget> owner_;
};

// The engine's fatal-error box, shown through the message-box service.
class QtMessageSink : public MessageSink {
public:
    void ShowError(const std::string& caption, const std::string& text) override;
};
