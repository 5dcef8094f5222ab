#pragma once

#include <QMutex>
#include <QObject>

#include <functional>
#include <thread>

// SIGINT and SIGTERM turned into an ordinary signal of the event loop, so that a program ends in
// order on them (a signal handler may do next to nothing, so it only writes a byte that a thread
// of this object's waits for). The programs that answer a stop take the signals while they load,
// before main() (StopSignalsAtLoad.cpp, linked into them alone), so no stop that comes during
// the start-up ends them unordered. Any other process linked with this keeps the default
// dispositions, so Ctrl+C and kill end a test or a fuzz target, until it makes a StopSignals.
//
// Emits stopRequested() in its thread's event loop for each SIGINT or SIGTERM, those that came
// before it was made (and after the signals were taken) included. One per process, made before
// the event loop runs; isValid() is false when the wake-up channel or its thread could not be
// made.
class StopSignals : public QObject
{
    Q_OBJECT
public:
    explicit StopSignals(QObject *parent = nullptr);
    ~StopSignals() override;

    bool isValid() const { return m_watcher.joinable(); }

    // Takes SIGINT and SIGTERM for good, once per process; later calls return what the first
    // did: 0, or the errno of the step that failed. Thread-safe.
    static int takeSignals();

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
