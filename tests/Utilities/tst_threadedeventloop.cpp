/*
 * Tests ThreadedEventLoop, whose exec() blocks the calling thread while an event loop runs in a
 * private thread, until quit() is called. The cases call quit() from the private thread, from a
 * third thread and before exec(). They check that a signal from another thread ends the wait
 * before a time limit does, and that calls queued to the waiting thread run only after exec()
 * returns.
 */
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
    void eventFromAnotherThreadWakesTheLoop();
    void callsQueuedToWaitingThreadRunAfterExec();
    void quitBeforeExecReturnsAtOnce();
};

void TestThreadedEventLoop::quitFromTimerInLoopThread()
{
    ThreadedEventLoop loop;
    // Constructing the loop does not start its private thread.
    QCOMPARE(loop.thread()->isRunning(), false);

    QTimer timer;
    timer.setSingleShot(true);
    timer.setInterval(10);
    // The timer must live in the private thread so that its timeout is handled there.
    timer.moveToThread(loop.thread());
    QThread *handlerThread = nullptr;
    bool quitReturned = false;
    connect(&timer, &QTimer::timeout, &loop, [&] {
        handlerThread = QThread::currentThread();
        loop.quit(); // in the private thread: returns at once, without waiting for itself
        quitReturned = true;
    });
    // A QTimer can only be started from its own thread, so the start is queued and runs once
    // exec() spins the private thread.
    QMetaObject::invokeMethod(&timer, QOverload<>::of(&QTimer::start), Qt::QueuedConnection);

    loop.exec();
    QCOMPARE(handlerThread, loop.thread());
    QVERIFY(quitReturned);
    // Once exec() returns, the private thread is finishing; wait() confirms that it ends.
    QVERIFY(loop.thread()->wait());
    QVERIFY(loop.thread()->isFinished());
}

void TestThreadedEventLoop::quitFromThirdThread()
{
    ThreadedEventLoop loop;
    QSemaphore running;
    // This queued call runs only once exec() has started the loop, so the third thread calls
    // quit() on a running loop.
    QMetaObject::invokeMethod(
        &loop, [&running] { running.release(); }, Qt::QueuedConnection);

    std::atomic<bool> finishedWhenQuitReturned{false};
    QThread *third = QThread::create([&] {
        running.acquire();
        loop.quit();
        // Records whether quit() from a foreign thread waited until the private thread had
        // finished.
        finishedWhenQuitReturned = loop.thread()->isFinished();
    });
    third->start();
    loop.exec();
    third->wait();
    delete third;
    QVERIFY(finishedWhenQuitReturned);
}

namespace {
class Emitter : public QObject
{
    Q_OBJECT
signals:
    void ping();
};
} // namespace

void TestThreadedEventLoop::eventFromAnotherThreadWakesTheLoop()
{
    // The way a blocking lookup ends: a signal from another thread, racing with the start of the
    // wait, handled in the loop's thread while a time limit runs there. Every round must end by
    // the signal, never by the limit.
    constexpr int rounds = 200;
    int missed = 0;
    for (int round = 0; round < rounds; ++round) {
        Emitter emitter;
        QSemaphore subscribed;
        // Written in the loop's thread only: the first handler that runs decides.
        int endedBy = 0;
        QThread *waiter = QThread::create([&] {
            // The loop is built inside the waiter, so the waiter thread is the one blocked in
            // exec().
            ThreadedEventLoop loop;
            QTimer limit;
            limit.setSingleShot(true);
            limit.setInterval(1000);
            limit.moveToThread(loop.thread());
            connect(&emitter, &Emitter::ping, &loop, [&] {
                if (!endedBy)
                    endedBy = 1;
                limit.stop();
                loop.quit();
            });
            connect(&limit, &QTimer::timeout, &loop, [&] {
                if (!endedBy)
                    endedBy = 2;
                loop.quit();
            });
            QMetaObject::invokeMethod(&limit, QOverload<>::of(&QTimer::start),
                                      Qt::QueuedConnection);
            // Released before exec(), so the ping may come before or after the wait begins; that
            // race is what each round tests.
            subscribed.release();
            loop.exec();
        });
        QThread *sender = QThread::create([&] {
            subscribed.acquire();
            emit emitter.ping();
        });
        waiter->start();
        sender->start();
        sender->wait();
        waiter->wait();
        delete sender;
        delete waiter;
        if (endedBy != 1)
            ++missed;
    }
    // With 200 rounds the race gets many chances; any round ended by the limit counts as missed.
    QCOMPARE(missed, 0);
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
    // The waiting thread's own queued calls are not handled while exec() blocks, even one posted
    // during the wait.
    QVERIFY(!ranDuringWait);
    // Only now do both queued calls run, in the order they were posted, after "exec returned".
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
    // quit() before exec() makes exec() return at once: the queued call never runs and the thread
    // is not left running.
    loop.quit();
    loop.exec();
    QVERIFY(!ran);
    QVERIFY(!loop.thread()->isRunning());
}

TIRALO_TEST_MAIN(TestThreadedEventLoop)
#include "tst_threadedeventloop.moc"
