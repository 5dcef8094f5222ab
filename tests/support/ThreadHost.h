#pragma once

#include <QObject>
#include <QThread>

// A running thread with an event loop of its own, for tests whose objects must live, be made and
// be destroyed somewhere else than in the test's thread.
class ThreadHost
{
public:
    ThreadHost();
    ~ThreadHost();
    ThreadHost(const ThreadHost &) = delete;
    ThreadHost &operator=(const ThreadHost &) = delete;

    QThread *thread() { return &m_thread; }

    // Runs the function in the host thread and returns when it has returned there.
    template<class Function>
    void run(Function function)
    {
        QMetaObject::invokeMethod(&m_context, std::move(function), Qt::BlockingQueuedConnection);
    }

private:
    QThread m_thread;
    QObject m_context;
};
