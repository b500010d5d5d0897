#include "app/ui/qt_message_box.h"

#include <QApplication>
#include <QAbstractButton>
#include <QCursor>
#include <QGuiApplication>
#include <QMessageBox>
#include <QThread>
#include <QTimer>
#include <gtest/gtest.h>

#include <atomic>
#include <optional>
#include <thread>

// A box asked for on a worker thread is shown by the user-interface thread,
// and the worker waits for the answer.
TEST(QtMessageBoxTest, AWorkerWaitsForTheBoxTheInterfaceThreadShows)
{
    QtMessageBoxService service;
    QThread* shownOn = nullptr;
    QString shownText;
    QTimer closer;
    QObject::connect(&closer, &QTimer::timeout, [&] {
        if (auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget())) {
            shownOn = box->thread();
            shownText = box->text();
            box->button(QMessageBox::Yes)->click();
        }
    });
    closer.start(10);

    std::atomic<bool> done{false};
    MessageAnswer answer = MessageAnswer::No;
    std::thread worker([&] {
        answer = ShowMessageBox("Destination file <x> exists. Overwrite?", kApplicationName, MessageButtons::YesNo);
        done = true;
    });
    while (!done)
        QApplication::processEvents(QEventLoop::AllEvents, 10);
    worker.join();
    EXPECT_EQ(answer, MessageAnswer::Yes);
    EXPECT_EQ(shownOn, QApplication::instance()->thread());
    EXPECT_EQ(shownText, "Destination file <x> exists. Overwrite?");
}

// A posted box (the preview's callback thread reports this way, sometimes
// while it holds the player's lock) returns at once; the user-interface
// thread shows it when it next handles events.
TEST(QtMessageBoxTest, APostedBoxNeverWaits)
{
    QtMessageBoxService service;
    std::thread worker([] { PostMessageBox("Error writing buffer to waveout buffer, result 5"); });
    worker.join();

    QString shownText;
    QThread* shownOn = nullptr;
    QTimer closer;
    QObject::connect(&closer, &QTimer::timeout, [&] {
        if (auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget())) {
            shownOn = box->thread();
            shownText = box->text();
            box->button(QMessageBox::Ok)->click();
        }
    });
    closer.start(10);
    for (int i = 0; i < 200 && shownText.isEmpty(); ++i)
        QApplication::processEvents(QEventLoop::AllEvents, 10);
    EXPECT_EQ(shownText, "Error writing buffer to waveout buffer, result 5");
    EXPECT_EQ(shownOn, QApplication::instance()->thread());
}

// A box asked for under the busy cursor (a device that fails to open while
// the player reconfigures) is answered with the arrow; once it is closed the
// busy cursor is back. Without a busy cursor the box changes no cursor.
TEST(QtMessageBoxTest, ABoxUnderTheBusyCursorShowsTheArrow)
{
    QtMessageBoxService service;
    for (const bool busy : {true, false}) {
        if (busy)
            QGuiApplication::setOverrideCursor(QCursor(Qt::WaitCursor));
        bool shown = false;
        std::optional<Qt::CursorShape> whileShown;
        QTimer closer;
        QObject::connect(&closer, &QTimer::timeout, [&] {
            if (auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget())) {
                shown = true;
                if (const QCursor* cursor = QGuiApplication::overrideCursor())
                    whileShown = cursor->shape();
                box->button(QMessageBox::Ok)->click();
            }
        });
        closer.start(10);
        ShowMessageBox("Device Card A, 0 currently in use.");
        closer.stop();
        EXPECT_TRUE(shown) << busy;
        if (busy) {
            EXPECT_EQ(whileShown, Qt::ArrowCursor);
            ASSERT_NE(QGuiApplication::overrideCursor(), nullptr);
            EXPECT_EQ(QGuiApplication::overrideCursor()->shape(), Qt::WaitCursor);
            QGuiApplication::restoreOverrideCursor();
        } else {
            EXPECT_EQ(whileShown, std::nullopt);
        }
        EXPECT_EQ(QGuiApplication::overrideCursor(), nullptr) << busy << ": the box left a cursor behind";
    }
}
