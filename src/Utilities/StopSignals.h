#pragma once

#include <QObject>

class QSocketNotifier;

// SIGINT and SIGTERM turned into an ordinary signal of the event loop, so that a program ends in
// order on them (a signal handler may do next to nothing, so it only writes a byte that the loop
// then reads). The handlers are installed while a program that uses this loads, before main(),
// so no stop that comes during the start-up ends it unordered.
//
// Emits stopRequested() in its thread's event loop for each SIGINT or SIGTERM, those that came
// before it was made included. One per process, made before the event loop runs; isValid() is
// false when the wake-up channel could not be made.
class StopSignals : public QObject
{
    Q_OBJECT
public:
    explicit StopSignals(QObject *parent = nullptr);
    ~StopSignals() override;

    bool isValid() const { return m_notifier != nullptr; }

signals:
    void stopRequested();

private:
    void onReadable();

    QSocketNotifier *m_notifier = nullptr;
};
