#include "app/ui/qt_message_box.h"

#include <QApplication>
#include <QAbstractButton>
#include <QMessageBox>
#include <QThread>
#include <QTimer>
#include <gtest/gtest.h>

#include <atomic>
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
