#pragma once

#include <QEventLoop>
#include <QMutex>
#include <QObject>

class QThread;

// Lets a thread that cannot run its own event loop block until handlers running in a private
// thread decide that the wait is over. Connect the awaited events with this object (or objects
// moved to its thread) as context, then call exec(); any handler ends the wait with quit().
class ThreadedEventLoop : public QObject
{
    Q_OBJECT
public:
    // No parent: the object moves itself into its private thread.
    explicit ThreadedEventLoop(QObject *parent = nullptr);
    ~ThreadedEventLoop() override;

public slots:
    // Callable from any thread. Outside the private thread it returns only once that thread has
    // finished. A quit that comes before exec() makes exec() return at once.
    void quit();
    // Blocks the calling thread until quit(). Must not be called in the private thread.
    void exec();

private slots:
    void execImpl();

private:
    QEventLoop m_loop;
    QThread *m_thread = nullptr;
    // Orders a quit against the start of the thread: a quit that wins must keep the thread from
    // ever starting, since starting a thread forgets an earlier request to quit it.
    QMutex m_startLock;
    bool m_quitRequested = false;
};
