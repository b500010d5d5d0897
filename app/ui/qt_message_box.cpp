#include "app/ui/qt_message_box.h"

#include <QCoreApplication>
#include <QCursor>
#include <QGuiApplication>
#include <QMessageBox>
#include <QMetaObject>
#include <QThread>

namespace {

// A box can be asked for while a slow operation up the stack still shows the
// busy cursor; the box is answered with the arrow. Override cursors stack,
// so the busy cursor is back once the box is closed.
class ArrowWhileShown {
public:
    ArrowWhileShown() : pushed_(QGuiApplication::overrideCursor() != nullptr)
    {
        if (pushed_)
            QGuiApplication::setOverrideCursor(QCursor(Qt::ArrowCursor));
    }
    ~ArrowWhileShown()
    {
        if (pushed_)
            QGuiApplication::restoreOverrideCursor();
    }
    ArrowWhileShown(const ArrowWhileShown&) = delete;
    ArrowWhileShown& operator=(const ArrowWhileShown&) = delete;

private:
    bool pushed_;
};

}  // namespace

QtMessageBoxService::QtMessageBoxService() { SetMessageBoxService(this); }

QtMessageBoxService::~QtMessageBoxService() { SetMessageBoxService(nullptr); }

MessageAnswer QtMessageBoxService::Show(const std::string& text, const std::string& caption,
                                        MessageButtons buttons, MessageIcon icon)
{
    // A blocking queued call to the current thread would deadlock, so the box is run directly
    // here.
    if (QThread::currentThread() == thread())
        return ShowHere(text, caption, buttons, icon);
    MessageAnswer answer = MessageAnswer::Ok;
    // Capturing by reference works because the caller's stack frame waits until the lambda has
    // finished.
    QMetaObject::invokeMethod(
        this, [&] { answer = ShowHere(text, caption, buttons, icon); }, Qt::BlockingQueuedConnection);
    return answer;
}

void QtMessageBoxService::Post(const std::string& text, const std::string& caption, MessageButtons buttons,
                               MessageIcon icon)
{
    // Captured by value, because the caller's strings may be gone before the box opens.
    QMetaObject::invokeMethod(
        this, [=, this] { ShowHere(text, caption, buttons, icon); }, Qt::QueuedConnection);
}

MessageAnswer QtMessageBoxService::ShowHere(const std::string& text, const std::string& caption,
                                            MessageButtons buttons, MessageIcon icon)
{
    const ArrowWhileShown arrow;
    QMessageBox box(owner_.data());
    box.setWindowTitle(QString::fromStdString(caption));
    // Paths and names are shown as they are, never read as markup.
    box.setTextFormat(Qt::PlainText);
    box.setText(QString::fromStdString(text));
    switch (icon) {
    case MessageIcon::None: box.setIcon(QMessageBox::NoIcon); break;
    case MessageIcon::Information: box.setIcon(QMessageBox::Information); break;
    case MessageIcon::Warning: box.setIcon(QMessageBox::Warning); break;
    case MessageIcon::Error: box.setIcon(QMessageBox::Critical); break;
    case MessageIcon::Question: box.setIcon(QMessageBox::Question); break;
    }
    if (buttons == MessageButtons::YesNo) {
        box.setStandardButtons(QMessageBox::Yes | QMessageBox::No);
        box.setDefaultButton(QMessageBox::Yes);
        return box.exec() == QMessageBox::Yes ? MessageAnswer::Yes : MessageAnswer::No;
    }
    box.setStandardButtons(QMessageBox::Ok);
    box.exec();
    return MessageAnswer::Ok;
}

void QtMessageSink::ShowError(const std::string& caption, const std::string& text)
{
    ShowMessageBox(text, caption, MessageButtons::Ok, MessageIcon::Error);
}
