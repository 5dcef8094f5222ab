#pragma once

#include <QEventLoop>
#include <QSemaphore>
#include <QThread>

#include <thread>

// A QObject made, serving and destroyed in a thread of its own, whose event loop runs for it all
// along: for fakes that must answer whatever the test's thread is doing (the program's interface
// runs there, and building a form under the sanitizers can hold it longer than a client waits for
// an answer). Its members are called from the test's thread, so T's public members must be safe
// to call from any thread.
//
// The thread is joined, not a QThread that is waited for, and stopped without an event, for the
// reasons FakeWebService's is: what libraries free as a thread ends must be done before the
// process may end, and an owner that goes with the application object (the roads' driver in the
// program's own process) can no longer send the thread an event.
template<class T>
class InOwnThread
{
public:
    InOwnThread()
    {
        QSemaphore ready;
        m_thread = std::thread([this, &ready] {
            m_loopThread = QThread::currentThread();
            m_loopThread->setObjectName(QString::fromLatin1(T::staticMetaObject.className()));
            QEventLoop loop;
            T object;
            m_object = &object;
            ready.release();
            loop.exec();
        });
        ready.acquire();
    }

    ~InOwnThread()
    {
        // Ends the loop even when it has not begun yet; the object goes in its thread after it.
        m_loopThread->quit();
        m_thread.join();
    }

    InOwnThread(const InOwnThread &) = delete;
    InOwnThread &operator=(const InOwnThread &) = delete;

    T &operator*() const { return *m_object; }
    T *operator->() const { return m_object; }

private:
    std::thread m_thread;
    QThread *m_loopThread = nullptr;
    T *m_object = nullptr;
};
