// The graphical program's start-up beside a minimal Qt Quick window: the time from starting the
// process to the first frame of its window, and the resident memory once it has idled a second.
// Each run is a process of its own, so every figure includes loading the libraries; the median
// of several runs of each is reported with the ratio to the baseline.
//
//     tiralo-startup-bench [--runs N]     (on a display: scripts/run-startup-benchmark.sh)
//
// The program's run is the program's own code (TiraloProgram::run); this harness only watches
// for its window's first frame from the outside of that code. The baseline's window is shown by
// a separate minimal program (tiralo-startup-baseline, built with the same flags and linked with
// Qt alone): run in this one, it would load every library of the program too, and so flatter the
// ratio.

#include "ChildRuns.h"
#include "FirstFrameWatch.h"
#include "TiraloProgram.h"
#include "support/IsolatedEnvironment.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QProcess>
#include <QTemporaryDir>
#include <QTextStream>

#include <algorithm>
#include <cstring>
#include <vector>

namespace {

using ChildRuns::median;
using FirstFrameWatch::kFrameLine;
using FirstFrameWatch::kMemoryLine;

// The program runs in a child of this harness ("--child tiralo"), the baseline in a program of
// its own.
constexpr char kBaselineProgram[] = TIRALO_STARTUP_BASELINE;

int runProgram(int &argc, char **argv)
{
    // Runs as soon as the program's application object exists.
    qAddPreRoutine(FirstFrameWatch::install);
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
    if (kind == QLatin1String("baseline"))
        process.start(QString::fromLocal8Bit(kBaselineProgram), QStringList());
    else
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
        [](int &childArgc, char **argv, const QString &) { return runProgram(childArgc, argv); },
        runParent);
}
