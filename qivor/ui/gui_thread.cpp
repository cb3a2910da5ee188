/*
 * Moves work between threads for the Qt front end: RunOnGuiThread and PostToGuiThread send work to
 * the application object's thread, and RunOffGuiThread sends it to a new thread while a local
 * event loop keeps the GUI thread serving events. Without an application object each runs work on
 * the caller's thread.
 */
#include "qivor/ui/gui_thread.h"

#include <system_error>
#include <thread>

#include <QCoreApplication>
#include <QEventLoop>
#include <QMetaObject>
#include <QThread>

namespace qivor::ui {

void RunOnGuiThread(const std::function<void()>& work) {
    QCoreApplication* application = QCoreApplication::instance();
    if (application == nullptr || QThread::currentThread() == application->thread()) {
        work();
        return;
    }
    // BlockingQueuedConnection waits until the GUI thread has run work, so the reference stays
    // valid; this is reached only off the GUI thread, where the wait cannot block on itself.
    QMetaObject::invokeMethod(application, work, Qt::BlockingQueuedConnection);
}

void PostToGuiThread(std::function<void()> work) {
    QCoreApplication* application = QCoreApplication::instance();
    if (application == nullptr) {
        work();
        return;
    }
    QMetaObject::invokeMethod(application, std::move(work), Qt::QueuedConnection);
}

bool RunOffGuiThread(const std::function<void()>& work) {
    QCoreApplication* application = QCoreApplication::instance();
    if (application == nullptr || QThread::currentThread() != application->thread()) {
        work();
        return true;
    }
    QEventLoop loop;
    std::thread worker;
    try {
        // The quit is queued to the loop, so it also ends a loop that has not
        // started yet when work is quick.
        worker = std::thread([&work, &loop] {
            work();
            QMetaObject::invokeMethod(&loop, &QEventLoop::quit, Qt::QueuedConnection);
        });
    } catch (const std::system_error&) {
        return false;
    }
    loop.exec();
    worker.join();
    return true;
}

} // namespace qivor::ui
