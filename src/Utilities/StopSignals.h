#pragma once

#include <QMutex>
#include <QObject>

#include <functional>
#include <thread>

// SIGINT and SIGTERM turned into an ordinary signal of the event loop, so that a program ends in
// order on them (a signal handler may do next to nothing, so it only writes a byte that a thread
// of this object's waits for). The handlers are installed while a program that uses this loads,
// before main(), so no stop that comes during the start-up ends it unordered.
//
// Emits stopRequested() in its thread's event loop for each SIGINT or SIGTERM, those that came
// before it was made included. One per process, made before the event loop runs; isValid() is
// false when the wake-up channel or its thread could not be made.
class StopSignals : public QObject
{
    Q_OBJECT
public:
    explicit StopSignals(QObject *parent = nullptr);
    ~StopSignals() override;

    bool isValid() const { return m_watcher.joinable(); }

    // Runs in this object's own watching thread as each stop comes, before its stopRequested()
    // is queued: for what must take effect at once, while the event loop may still be busy
    // with a long backlog that the stop would otherwise wait behind. Thread-safe work only,
    // never waiting on this object's thread. An empty function: none.
    void setOnArrival(std::function<void()> onArrival);

signals:
    void stopRequested();

private:
    // The watching thread: reads the wake-up channel until the end is asked through m_end.
    void watch();

    int m_end[2] = {-1, -1};
    QMutex m_onArrivalLock;
    std::function<void()> m_onArrival;
    std::thread m_watcher;
};
