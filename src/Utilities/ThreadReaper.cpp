#include "ThreadReaper.h"

#include <QDeadlineTimer>
#include <QList>
#include <QThread>

#include <chrono>
#include <condition_variable>
#include <mutex>

namespace {

// A standard mutex and condition: the waits end inside them, where ThreadSanitizer sees the
// order (it does not see it inside Qt's wait condition).
struct Threads
{
    std::mutex lock;
    // Made by handlers that still hold them.
    QList<QThread *> live;
    // Asked to quit, to be joined.
    QList<QThread *> adopted;
    // Notified as a thread is adopted or forgotten.
    std::condition_variable changed;
};

// Built on first use and never freed: adopt() may run while static destructors do.
Threads &threads()
{
    static auto *instance = new Threads;
    return *instance;
}

// Joins and deletes the adopted threads that end by the deadline. Joined without the lock: a
// thread that ends may delete another handler, which adopts its own thread.
void joinAdopted(Threads &all, std::unique_lock<std::mutex> &locker, QDeadlineTimer deadline)
{
    QList<QThread *> claimed;
    for (int i = all.adopted.size() - 1; i >= 0; --i) {
        if (all.adopted.at(i) != QThread::currentThread())
            claimed.append(all.adopted.takeAt(i));
    }
    if (claimed.isEmpty())
        return;
    locker.unlock();
    QList<QThread *> running;
    for (QThread *thread : qAsConst(claimed)) {
        if (thread->wait(deadline))
            delete thread;
        else
            running.append(thread);
    }
    locker.lock();
    all.adopted.append(running);
}

} // namespace

namespace ThreadReaper {

void track(QThread *thread)
{
    if (!thread)
        return;
    Threads &all = threads();
    const std::lock_guard<std::mutex> locker(all.lock);
    all.live.append(thread);
}

void forget(QThread *thread)
{
    Threads &all = threads();
    const std::lock_guard<std::mutex> locker(all.lock);
    all.live.removeOne(thread);
    all.changed.notify_all();
}

void adopt(QThread *thread)
{
    if (!thread)
        return;
    Threads &all = threads();
    std::unique_lock<std::mutex> locker(all.lock);
    all.live.removeOne(thread);
    // Those that have ended by now are joined at once, so the list stays short during a run.
    joinAdopted(all, locker, QDeadlineTimer(0));
    all.adopted.append(thread);
    all.changed.notify_all();
}

bool reap(unsigned long waitMsecs)
{
    const QDeadlineTimer deadline{qint64(waitMsecs)};
    Threads &all = threads();
    std::unique_lock<std::mutex> locker(all.lock);
    for (;;) {
        joinAdopted(all, locker, deadline);
        if (all.live.isEmpty() || deadline.hasExpired())
            return all.live.isEmpty() && all.adopted.isEmpty();
        // The rest still belong to handlers whose deletion is on its way.
        if (deadline.isForever())
            all.changed.wait(locker);
        else
            all.changed.wait_for(locker, std::chrono::milliseconds(deadline.remainingTime()));
    }
}

} // namespace ThreadReaper
