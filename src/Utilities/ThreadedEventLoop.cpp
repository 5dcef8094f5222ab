#include "ThreadedEventLoop.h"

#include "Logger/Log.h"
#include "Logger/LogCategories.h"

#include <QMutexLocker>
#include <QThread>

ThreadedEventLoop::ThreadedEventLoop(QObject *parent)
    : QObject(parent)
    , m_thread(new QThread)
{
    moveToThread(m_thread);
    m_loop.moveToThread(m_thread);
    // The loop runs as soon as the thread has started, as its outermost loop: a loop nested in
    // the delivery of a queued call is not reliably woken by events posted to it from other
    // threads, and the handlers of a wait are exactly such events.
    connect(m_thread, &QThread::started, this, &ThreadedEventLoop::execImpl, Qt::DirectConnection);
}

ThreadedEventLoop::~ThreadedEventLoop()
{
    m_thread->quit();
    m_thread->wait();
    delete m_thread;
}

void ThreadedEventLoop::quit()
{
    {
        QMutexLocker locker(&m_startLock);
        m_quitRequested = true;
    }
    QMetaObject::invokeMethod(&m_loop, &QEventLoop::quit, Qt::AutoConnection);
    // Quitting the thread ends every loop running in it, the one of execImpl included, even when
    // the queued quit above has not been delivered yet.
    m_thread->quit();
    if (QThread::currentThread() != m_thread)
        m_thread->wait();
}

void ThreadedEventLoop::exec()
{
    if (QThread::currentThread() == m_thread) {
        TLOG_WARNING(LogCat::Default) << "A loop cannot wait for its own thread";
        return;
    }
    {
        QMutexLocker locker(&m_startLock);
        if (m_quitRequested)
            return;
        m_thread->start(QThread::LowPriority);
    }
    // The caller waits for the thread itself: the thread finishes once the loop has quit, and
    // a quit that comes while the thread is still starting ends it just the same.
    m_thread->wait();
}

void ThreadedEventLoop::execImpl()
{
    m_loop.exec(QEventLoop::AllEvents);
}
