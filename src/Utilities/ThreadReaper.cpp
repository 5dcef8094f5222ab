#include "ThreadReaper.h"
#include "ThreadReaper_p.h"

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
    // Claimed from `adopted` by a call that joins them without the lock: still there to reap.
    int joining = 0;
    // Counts every change of the three, so a reap that let go of the lock misses none.
    quint64 changes = 0;
    // Notified with each change.
    std::condition_variable changed;
    std::function<void(ThreadReaper::Step)> hook;

    int left() const { return live.size() + adopted.size() + joining; }

    void change()
    {
        ++changes;
        changed.notify_all();
    }
};

// Built on first use and never freed: adopt() may run while static destructors do.
Threads &threads()
{
    static auto *instance = new Threads;
    return *instance;
}

// Whether an adopted thread is there that this thread may join (never itself).
bool canJoinAny(const Threads &all)
{
    for (QThread *thread : all.adopted) {
        if (thread != QThread::currentThread())
            return true;
    }
    return false;
}

// Joins and deletes the adopted threads that end by the deadline, but `spared`. Joined without
// the lock: a thread that ends may delete another handler, which adopts its own thread.
void joinAdopted(Threads &all, std::unique_lock<std::mutex> &locker, QDeadlineTimer deadline,
                 QThread *spared = nullptr)
{
    QList<QThread *> claimed;
    for (int i = all.adopted.size() - 1; i >= 0; --i) {
        QThread *thread = all.adopted.at(i);
        if (thread != QThread::currentThread() && thread != spared)
            claimed.append(all.adopted.takeAt(i));
    }
    if (claimed.isEmpty())
        return;
    all.joining += claimed.size();
    const auto hook = all.hook;
    locker.unlock();
    if (hook)
        hook(ThreadReaper::Step::Joining);
    QList<QThread *> running;
    for (QThread *thread : qAsConst(claimed)) {
        if (thread->wait(deadline))
            delete thread;
        else
            running.append(thread);
    }
    locker.lock();
    all.joining -= claimed.size();
    all.adopted.append(running);
    all.change();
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
    all.change();
}

void forget(QThread *thread)
{
    Threads &all = threads();
    const std::lock_guard<std::mutex> locker(all.lock);
    all.live.removeOne(thread);
    all.change();
}

void adopt(QThread *thread)
{
    if (!thread)
        return;
    Threads &all = threads();
    std::unique_lock<std::mutex> locker(all.lock);
    // Listed as adopted at once, under the same lock: in no moment is it in neither list.
    all.live.removeOne(thread);
    all.adopted.append(thread);
    all.change();
    // Those adopted before that have ended by now are joined at once, so the list stays short
    // during a run. This one has only just been asked to quit.
    joinAdopted(all, locker, QDeadlineTimer(0), thread);
}

bool reap(unsigned long waitMsecs)
{
    const QDeadlineTimer deadline{qint64(waitMsecs)};
    Threads &all = threads();
    std::unique_lock<std::mutex> locker(all.lock);
    for (;;) {
        joinAdopted(all, locker, deadline);
        if (all.left() == 0)
            return true;
        if (deadline.hasExpired())
            return false;
        // Adopted while this call joined others.
        if (canJoinAny(all))
            continue;
        // The rest still belong to handlers whose deletion is on its way, or another call
        // joins them.
        const quint64 seen = all.changes;
        if (const auto hook = all.hook) {
            locker.unlock();
            hook(Step::Waiting);
            locker.lock();
        }
        const auto changedSince = [&all, seen] {
            return all.changes != seen;
        };
        if (deadline.isForever())
            all.changed.wait(locker, changedSince);
        else
            all.changed.wait_for(locker, std::chrono::milliseconds(deadline.remainingTime()),
                                 changedSince);
    }
}

void setStepHook(std::function<void(Step)> hook)
{
    Threads &all = threads();
    const std::lock_guard<std::mutex> locker(all.lock);
    all.hook = std::move(hook);
}

} // namespace ThreadReaper
