#include "app/ui/qt_wait_cursor.h"

#include <QCursor>
#include <QGuiApplication>

QtWaitCursorService::QtWaitCursorService() { SetWaitCursorService(this); }

QtWaitCursorService::~QtWaitCursorService() { SetWaitCursorService(nullptr); }

// Override cursors stack, so nested waits end in the right order.
void QtWaitCursorService::Begin() { QGuiApplication::setOverrideCursor(QCursor(Qt::WaitCursor)); }

void QtWaitCursorService::End() { QGuiApplication::restoreOverrideCursor(); }
