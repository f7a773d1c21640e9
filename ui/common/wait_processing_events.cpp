/*
 * Blocks the caller for a time: the application's own thread runs a nested event loop until a
 * timer quits it, while other threads sleep.
 */
#include "ui/common/wait_processing_events.h"

#include <QCoreApplication>
#include <QEventLoop>
#include <QThread>
#include <QTimer>
#include <chrono>
#include <thread>

void WaitProcessingEvents(int ms) {
    QCoreApplication* app = QCoreApplication::instance();
    if (!app || QThread::currentThread() != app->thread()) {
        std::this_thread::sleep_for(std::chrono::milliseconds(ms > 0 ? ms : 0));
        return;
    }
    // QCoreApplication::exit() ends every event loop of this thread, this one included.
    QEventLoop loop;
    QTimer timer;
    timer.setSingleShot(true);
    // A coarse timer may be 5 % off, ending a 1000 ms wait at 950.
    timer.setTimerType(Qt::PreciseTimer);
    QObject::connect(&timer, &QTimer::timeout, &loop, &QEventLoop::quit);
    timer.start(ms > 0 ? ms : 0);
    // Event handlers run in here, so the caller's objects can change before this returns.
    loop.exec();
}
