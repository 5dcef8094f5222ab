#pragma once

#include <QObject>
#include <QString>

class QCommandLineParser;
class QSocketNotifier;

// What the console tools share: event lines on standard output, usage errors, and SIGINT /
// SIGTERM turned into an ordinary signal of the event loop (a signal handler may do next to
// nothing, so it only writes a byte that the loop then reads). The handlers are installed while
// the tool loads, before main(), so no stop that comes during the start-up ends it unordered.
namespace ConsoleTool {

// Exit statuses of their own (sysexits): a usage error, and a system that refuses what the tool
// needs to run (the stop signals' channel).
constexpr int kExitUsage = 64;
constexpr int kExitSystem = 71;

// One line on standard output, flushed at once: whoever reads it sees every event as it comes.
void printLine(const QString &line);

// Writes the error and the help text to standard error; returns the usage exit status, 64.
int usage(const QCommandLineParser &parser, const QString &error);

// Parses the application's arguments with the options already added (and --help). Returns -1
// when the tool should go on; otherwise the exit status to end with at once: 0 after printing
// the help, 64 after a usage error (an unknown option, a missing value, positional arguments).
int parseArguments(QCommandLineParser &parser);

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

} // namespace ConsoleTool
