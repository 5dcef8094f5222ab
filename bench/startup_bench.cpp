// The graphical program's start-up beside a minimal Qt Quick window: the time from starting the
// process to the first frame of its window, and the resident memory once it has idled a second.
// Each run is a process of its own, so every figure includes loading the libraries; the median
// of several runs of each is reported with the ratio to the baseline.
//
//     tiralo-startup-bench [--runs N]     (on a display: scripts/run-startup-benchmark.sh)
//
// The program's run is the program's own code (TiraloProgram::run); this harness only watches
// for its window's first frame from the outside of that code.

#include "ChildRuns.h"
#include "TiraloProgram.h"
#include "support/IsolatedEnvironment.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QEvent>
#include <QGuiApplication>
#include <QProcess>
#include <QQmlApplicationEngine>
#include <QQuickWindow>
#include <QTemporaryDir>
#include <QTextStream>
#include <QTimer>

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <cstring>
#include <vector>

namespace {

using ChildRuns::median;

constexpr char kFrameLine[] = "startup-bench: frame";
constexpr char kMemoryLine[] = "startup-bench: rss-kb ";
constexpr int kIdleMs = 1000;

// Reports the first frame of the first Qt Quick window shown, then, after the idle time, the
// resident memory, and quits the application.
class FirstFrameWatch : public QObject
{
public:
    using QObject::QObject;

protected:
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        if (event->type() == QEvent::Show && !m_watching) {
            if (auto *window = qobject_cast<QQuickWindow *>(watched)) {
                m_watching = true;
                // Emitted in the render thread.
                connect(window, &QQuickWindow::frameSwapped, this, &FirstFrameWatch::onFrame,
                        Qt::DirectConnection);
            }
        }
        return QObject::eventFilter(watched, event);
    }

private:
    void onFrame()
    {
        if (m_reported.exchange(true))
            return;
        std::printf("%s\n", kFrameLine);
        std::fflush(stdout);
        QMetaObject::invokeMethod(
            qApp,
            [] {
                QTimer::singleShot(kIdleMs, qApp, [] {
                    std::printf("%s%ld\n", kMemoryLine, ChildRuns::residentKb());
                    std::fflush(stdout);
                    QCoreApplication::quit();
                });
            },
            Qt::QueuedConnection);
    }

    bool m_watching = false;
    std::atomic<bool> m_reported{false};
};

void installWatch()
{
    qApp->installEventFilter(new FirstFrameWatch(qApp));
}

int runBaseline(int &argc, char **argv)
{
    QGuiApplication application(argc, argv);
    installWatch();
    QQmlApplicationEngine engine;
    engine.loadData("import QtQuick 2.15\nimport QtQuick.Window 2.15\n"
                    "Window { visible: true; width: 250; height: 360; color: \"#9e9e9e\" }");
    return QCoreApplication::exec();
}

int runProgram(int &argc, char **argv)
{
    // Runs as soon as the program's application object exists.
    qAddPreRoutine(installWatch);
    return TiraloProgram::run(argc, argv);
}

struct Sample
{
    double startupMs = -1;
    long residentKb = -1;
};

Sample measure(const QString &kind)
{
    QTemporaryDir home;
    QProcess process;
    process.setProcessEnvironment(TestProcess::isolatedEnvironment(home));
    process.setStandardErrorFile(QProcess::nullDevice());
    Sample sample;
    QByteArray output;
    QElapsedTimer clock;
    clock.start();
    process.start(QCoreApplication::applicationFilePath(), {QStringLiteral("--child"), kind});
    while (process.waitForReadyRead(30000)) {
        output += process.readAllStandardOutput();
        if (sample.startupMs < 0 && output.contains(kFrameLine))
            sample.startupMs = double(clock.nsecsElapsed()) / 1e6;
        const int memory = output.indexOf(kMemoryLine);
        if (memory >= 0 && output.indexOf('\n', memory) > memory) {
            sample.residentKb =
                output.mid(memory + int(std::strlen(kMemoryLine))).split('\n').value(0).toLong();
            break;
        }
    }
    if (!process.waitForFinished(30000))
        process.kill();
    return sample;
}

int runParent(int runs)
{
    QTextStream out(stdout);
    std::vector<double> baselineMs, programMs;
    std::vector<long> baselineKb, programKb;
    // Alternating, so a change in the machine's load touches both alike.
    for (int i = 0; i < runs; ++i) {
        for (const QString &kind : {QStringLiteral("baseline"), QStringLiteral("tiralo")}) {
            const Sample sample = measure(kind);
            if (sample.startupMs < 0 || sample.residentKb < 0) {
                out << "run " << i << " of " << kind << " showed no frame\n";
                return 1;
            }
            const bool baseline = kind == QLatin1String("baseline");
            (baseline ? baselineMs : programMs).push_back(sample.startupMs);
            (baseline ? baselineKb : programKb).push_back(sample.residentKb);
            out << "run " << i << ' ' << kind << ": " << QString::number(sample.startupMs, 'f', 1)
                << " ms to the first frame, " << sample.residentKb << " kB resident\n";
            out.flush();
        }
    }
    const double startupRatio = median(programMs) / median(baselineMs);
    const double memoryRatio = double(median(programKb)) / double(median(baselineKb));
    out << "\nmedian of " << runs << " runs          baseline    tiralo    ratio\n";
    out << "start-up to first frame  "
        << QString::number(median(baselineMs), 'f', 1).rightJustified(7) << " ms"
        << QString::number(median(programMs), 'f', 1).rightJustified(8) << " ms"
        << QString::number(startupRatio, 'f', 2).rightJustified(8) << "x (target: within 2x) "
        << (startupRatio <= 2.0 ? "met" : "MISSED") << '\n';
    out << "resident memory, idle    " << QString::number(median(baselineKb)).rightJustified(7)
        << " kB" << QString::number(median(programKb)).rightJustified(8) << " kB"
        << QString::number(memoryRatio, 'f', 2).rightJustified(8) << "x\n";
    return startupRatio <= 2.0 ? 0 : 2;
}

} // namespace

int main(int argc, char *argv[])
{
    return ChildRuns::main(
        argc, argv, 7,
        [](int &childArgc, char **argv, const QString &kind) {
            return kind == QLatin1String("baseline") ? runBaseline(childArgc, argv)
                                                     : runProgram(childArgc, argv);
        },
        runParent);
}
