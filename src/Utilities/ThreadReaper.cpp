#include "ThreadReaper.h"

#include <QDeadlineTimer>
#include <QList>
#include <QMutex>
#include <QMutexLocker>
#include <QThread>

namespace {

QMutex &lock()
{
    static QMutex mutex;
    return mutex;
}

// Built on first use and never freed: adopt() may run while static destructors do.
QList<QThread *> &adopted()
{
    static auto *threads = new QList<QThread *>;
    return *threads;
}

// Joins and deletes the adopted threads that can be joined by the deadline.
void joinFinished(QDeadlineTimer deadline)
{
    QList<QThread *> &threads = adopted();
    for (int i = threads.size() - 1; i >= 0; --i) {
        QThread *thread = threads.at(i);
        if (thread == QThread::currentThread())
            continue;
        if (thread->wait(deadline)) {
            threads.removeAt(i);
            delete thread;
        }
    }
}

} // namespace

namespace ThreadReaper {

void adopt(QThread *thread)
{
    if (!thread)
        return;
    QMutexLocker locker(&lock());
    // Those that have ended by now are joined at once, so the list stays short during a run.
    joinFinished(QDeadlineTimer(0));
    adopted().append(thread);
}

bool reap(unsigned long waitMsecs)
{
    QMutexLocker locker(&lock());
    joinFinished(QDeadlineTimer(qint64(waitMsecs)));
    return adopted().isEmpty();
}

} // namespace ThreadReaper
