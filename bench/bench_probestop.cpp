// The console client's stop under a flood, as a person meets it: the fake servers' program floods
// the chat as fast as the client takes it (--flood-unpaced), the console client prints every
// line, read here as fast as a terminal would, and a SIGTERM comes 0.3 s into the flood. The
// figure is the time from the signal to the client's exit; beside it, the same stop in a quiet
// stay. Each sample is a pair of processes of their own.

#include "support/IsolatedEnvironment.h"

#include <benchmark/benchmark.h>

#include <QDeadlineTimer>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTimer>

#include <csignal>
#include <functional>

namespace {

constexpr int kFloodLines = 200000;
constexpr int kIntoTheFloodMs = 300;
constexpr int kWaitMs = 60000;

// Runs this thread's loop (the children's output is read meanwhile) until the condition holds or
// the time is up.
bool runUntil(const std::function<bool()> &condition, int timeoutMs)
{
    const QDeadlineTimer deadline(timeoutMs);
    QEventLoop loop;
    while (!condition() && !deadline.hasExpired()) {
        QTimer::singleShot(5, &loop, &QEventLoop::quit);
        loop.exec();
    }
    return condition();
}

// One child, its standard output counted and searched line by line as it comes.
class Child
{
public:
    Child(const QString &program, const QStringList &arguments, const QProcessEnvironment &env)
    {
        m_process.setProcessEnvironment(env);
        m_process.setStandardErrorFile(QProcess::nullDevice());
        QObject::connect(&m_process, &QProcess::readyReadStandardOutput, &m_context, [this] {
            while (m_process.canReadLine()) {
                const QByteArray line = m_process.readLine();
                ++m_lines;
                if (m_watched.isEmpty() || !line.startsWith(m_watched))
                    continue;
                m_found = QString::fromUtf8(line).trimmed();
                m_watched.clear();
            }
        });
        m_process.start(program, arguments);
    }

    ~Child()
    {
        if (m_process.state() != QProcess::NotRunning) {
            m_process.kill();
            m_process.waitForFinished();
        }
    }

    // The first line to come from now on that starts so, or a null string after the wait.
    QString waitForLine(const QByteArray &prefix, int timeoutMs = kWaitMs)
    {
        m_found.clear();
        m_watched = prefix;
        runUntil([this] { return !m_found.isNull(); }, timeoutMs);
        return m_found;
    }

    bool signal(int number)
    {
        const qint64 pid = m_process.processId();
        return m_process.state() == QProcess::Running && pid > 0 && ::kill(pid_t(pid), number) == 0;
    }

    bool waitForExit(int timeoutMs = kWaitMs)
    {
        return runUntil([this] { return m_process.state() == QProcess::NotRunning; }, timeoutMs);
    }

    int exitCode() const { return m_process.exitCode(); }
    long lines() const { return m_lines; }

private:
    QObject m_context;
    QProcess m_process;
    QByteArray m_watched;
    QString m_found;
    long m_lines = 0;
};

void probeStop(benchmark::State &state, bool flood)
{
    double linesAfterSignal = 0;
    for (auto _ : state) {
        QTemporaryDir home;
        QProcessEnvironment env = TestProcess::isolatedEnvironment(home);
        env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
        QStringList serverArguments{QStringLiteral("--world-port"), QStringLiteral("0")};
        if (flood) {
            serverArguments << QStringLiteral("--flood") << QString::number(kFloodLines)
                            << QStringLiteral("--flood-unpaced");
        }
        Child servers(QStringLiteral(TIRALO_FAKESERVER_PATH), serverArguments, env);
        const QRegularExpressionMatch realm =
            QRegularExpression(QStringLiteral("^listening: realm (\\S+):3724 "))
                .match(servers.waitForLine("listening: "));
        if (!realm.hasMatch()) {
            state.SkipWithError("the fake servers did not listen");
            return;
        }
        env.insert(QStringLiteral("TIRALO_PASSWORD"), QStringLiteral("TEST"));
        Child probe(QStringLiteral(TIRALO_PROBE_PATH),
                    {QStringLiteral("--realmlist"), realm.captured(1), QStringLiteral("--account"),
                     QStringLiteral("TEST"), QStringLiteral("--build"), QStringLiteral("12340"),
                     QStringLiteral("--input"), QStringLiteral("hello"),
                     QStringLiteral("--seconds"), QStringLiteral("600")},
                    env);
        if (probe.waitForLine(flood ? "chat: Say Echo: flood 1 of" : "chat: Say Echo: hello")
                .isNull()) {
            state.SkipWithError("the console client did not reach the chat");
            return;
        }
        runUntil([] { return false; }, kIntoTheFloodMs);

        QElapsedTimer sinceSignal;
        sinceSignal.start();
        const long linesBefore = probe.lines();
        if (!probe.signal(SIGTERM) || !probe.waitForExit()) {
            state.SkipWithError("the console client did not end");
            return;
        }
        state.SetIterationTime(double(sinceSignal.nsecsElapsed()) / 1e9);
        linesAfterSignal += probe.lines() - linesBefore;
        if (probe.exitCode() != 0) {
            state.SkipWithError("the console client ended with a failure");
            return;
        }
        servers.signal(SIGTERM);
        servers.waitForExit();
    }
    state.counters["lines_after_signal"] =
        state.iterations() ? linesAfterSignal / double(state.iterations()) : 0;
}

} // namespace

BENCHMARK_CAPTURE(probeStop, Idle, false)
    ->Name("ProbeStop/Idle")
    ->UseManualTime()
    ->Iterations(5)
    ->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(probeStop, UnpacedFlood, true)
    ->Name("ProbeStop/UnpacedFlood")
    ->UseManualTime()
    ->Iterations(5)
    ->Unit(benchmark::kMillisecond);
