#include "Utilities/ThreadedEventLoop.h"
#include "support/TestEnvironment.h"

#include <QSemaphore>
#include <QThread>
#include <QTimer>

#include <atomic>

class TestThreadedEventLoop : public QObject
{
    Q_OBJECT
private slots:
    void quitFromTimerInLoopThread();
    void quitFromThirdThread();
    void callsQueuedToWaitingThreadRunAfterExec();
    void quitBeforeExecReturnsAtOnce();
};

void TestThreadedEventLoop::quitFromTimerInLoopThread()
{
    ThreadedEventLoop loop;
    QCOMPARE(loop.thread()->isRunning(), false);

    QTimer timer;
    timer.setSingleShot(true);
    timer.setInterval(10);
    timer.moveToThread(loop.thread());
    QThread *handlerThread = nullptr;
    bool quitReturned = false;
    connect(&timer, &QTimer::timeout, &loop, [&] {
        handlerThread = QThread::currentThread();
        loop.quit(); // in the private thread: returns at once, without waiting for itself
        quitReturned = true;
    });
    QMetaObject::invokeMethod(&timer, QOverload<>::of(&QTimer::start), Qt::QueuedConnection);

    loop.exec();
    QCOMPARE(handlerThread, loop.thread());
    QVERIFY(quitReturned);
    QVERIFY(loop.thread()->wait());
    QVERIFY(loop.thread()->isFinished());
}

void TestThreadedEventLoop::quitFromThirdThread()
{
    ThreadedEventLoop loop;
    QSemaphore running;
    QMetaObject::invokeMethod(
        &loop, [&running] { running.release(); }, Qt::QueuedConnection);

    std::atomic<bool> finishedWhenQuitReturned{false};
    QThread *third = QThread::create([&] {
        running.acquire();
        loop.quit();
        finishedWhenQuitReturned = loop.thread()->isFinished();
    });
    third->start();
    loop.exec();
    third->wait();
    delete third;
    QVERIFY(finishedWhenQuitReturned);
}

void TestThreadedEventLoop::callsQueuedToWaitingThreadRunAfterExec()
{
    ThreadedEventLoop loop;
    QObject here; // lives in the waiting thread
    QStringList order;
    std::atomic<bool> ranDuringWait{false};

    QMetaObject::invokeMethod(
        &here, [&] { order << QStringLiteral("posted before"); }, Qt::QueuedConnection);
    QMetaObject::invokeMethod(
        &loop,
        [&] {
            QMetaObject::invokeMethod(
                &here,
                [&] {
                    ranDuringWait = true;
                    order << QStringLiteral("posted during");
                },
                Qt::QueuedConnection);
            loop.quit();
        },
        Qt::QueuedConnection);

    loop.exec();
    order << QStringLiteral("exec returned");
    QVERIFY(!ranDuringWait);
    QCoreApplication::processEvents();
    QCOMPARE(order,
             (QStringList{QStringLiteral("exec returned"), QStringLiteral("posted before"),
                          QStringLiteral("posted during")}));
}

void TestThreadedEventLoop::quitBeforeExecReturnsAtOnce()
{
    ThreadedEventLoop loop;
    bool ran = false;
    QMetaObject::invokeMethod(
        &loop, [&ran] { ran = true; }, Qt::QueuedConnection);
    loop.quit();
    loop.exec();
    QVERIFY(!ran);
    QVERIFY(!loop.thread()->isRunning());
}

TIRALO_TEST_MAIN(TestThreadedEventLoop)
#include "tst_threadedeventloop.moc"
