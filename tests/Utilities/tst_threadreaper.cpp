#include "Utilities/ThreadReaper.h"
#include "Utilities/ThreadReaper_p.h"
#include "support/TestEnvironment.h"
#include "support/TestWaits.h"

#include <QSemaphore>
#include <QThread>

#include <atomic>
#include <thread>

// Handlers adopt their threads at any moment, also while the end of the program reaps: reap()
// may say that nothing is left only once every thread it knew of, or learnt of meanwhile, has
// been joined.
class TestThreadReaper : public QObject
{
    Q_OBJECT
private slots:
    void cleanup();

    void threadAdoptedWhileAnotherIsJoined();
    void twoAdoptedInARowWhileReapWaits();
    void adoptedThreadWaitsForReapThoughEnded();

private:
    // A tracked thread running its event loop, as a handler makes for itself.
    QThread *startTracked();

    std::atomic<int> m_deleted{0};
};

void TestThreadReaper::cleanup()
{
    ThreadReaper::setStepHook({});
    m_deleted = 0;
}

QThread *TestThreadReaper::startTracked()
{
    auto *thread = new QThread;
    connect(
        thread, &QObject::destroyed, this, [this] { ++m_deleted; }, Qt::DirectConnection);
    thread->start();
    ThreadReaper::track(thread);
    return thread;
}

void TestThreadReaper::threadAdoptedWhileAnotherIsJoined()
{
    // The first thread, as it ends, deletes the handler of the second, which adopts its own:
    // that comes while reap() joins the first.
    QThread *first = startTracked();
    QThread *second = startTracked();
    connect(
        first, &QThread::finished, this,
        [second] {
            second->quit();
            ThreadReaper::adopt(second);
        },
        Qt::DirectConnection);
    first->quit();
    ThreadReaper::adopt(first);

    QVERIFY(ThreadReaper::reap(5000));
    QCOMPARE(m_deleted.load(), 2);
}

void TestThreadReaper::twoAdoptedInARowWhileReapWaits()
{
    QThread *first = startTracked();
    QThread *second = startTracked();
    const std::thread::id reaping = std::this_thread::get_id();
    QSemaphore adopterJoins;
    QSemaphore reapLooked;
    std::atomic<int> waits{0};
    std::atomic<bool> adopterHeld{false};
    std::thread adopter;
    // Once reap() waits, another thread adopts both; while that thread joins (after its first
    // claim), reap() looks at what is left.
    ThreadReaper::setStepHook([&](ThreadReaper::Step step) {
        if (step == ThreadReaper::Step::Waiting) {
            const int wait = ++waits;
            if (wait == 1) {
                adopter = std::thread([first, second] {
                    first->quit();
                    ThreadReaper::adopt(first);
                    second->quit();
                    ThreadReaper::adopt(second);
                });
                adopterJoins.acquire();
            } else if (wait == 2) {
                reapLooked.release();
            }
        } else if (std::this_thread::get_id() != reaping && !adopterHeld.exchange(true)) {
            adopterJoins.release();
            reapLooked.acquire();
        }
    });

    const bool reaped = ThreadReaper::reap(5000);
    const int deleted = m_deleted;
    reapLooked.release();
    adopter.join();
    QVERIFY(reaped);
    QCOMPARE(deleted, 2);
}

void TestThreadReaper::adoptedThreadWaitsForReapThoughEnded()
{
    // Whoever asked the thread to quit adopts it from another thread, and it has ended by then:
    // adopt() joins only threads adopted before, so this one is still there when it returns,
    // for reap() to join and delete.
    QThread *thread = startTracked();
    thread->quit();
    QVERIFY(thread->wait(TestWaits::scaled(5000)));
    ThreadReaper::adopt(thread);
    QCOMPARE(m_deleted.load(), 0);
    QVERIFY(thread->isFinished());

    QVERIFY(ThreadReaper::reap(5000));
    QCOMPARE(m_deleted.load(), 1);
}

TIRALO_TEST_MAIN(TestThreadReaper)
#include "tst_threadreaper.moc"
