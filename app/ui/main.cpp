// ormalin: the desktop application.
#include "app/ui/main_frame.h"
#include "app/ui/ormalin_app.h"
#include "app/ui/qt_message_box.h"
#include "app/ui/qt_wait_cursor.h"
#include "engine/coding_tables.h"
#include "platform/message_sink.h"

#include <QApplication>
#include <QStringList>

int main(int argc, char** argv)
{
    QApplication application(argc, argv);
    QtMessageBoxService boxes;
    QtWaitCursorService waitCursor;
    QtMessageSink engineBoxes;
    SetMessageSink(&engineBoxes);

    // The engine's start-up tables; a missing one ends the program with its
    // message before any window opens.
    LoadStartupTables();

    std::vector<std::string> arguments;
    for (const QString& argument : QCoreApplication::arguments())
        arguments.push_back(argument.toStdString());

    int status = 0;
    {
        COrmalinApp app(CreateApplicationProfile());
        if (!app.InitInstance(arguments)) {
            status = 1;
        } else {
            boxes.SetOwner(app.Frame());
            status = QApplication::exec();
        }
        boxes.SetOwner(nullptr);
    }
    SetMessageSink(nullptr);
    return status;
}
