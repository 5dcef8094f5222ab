// Received chat on the chat screen: lines that the fake world server sends, through the
// program's sessions and handlers, shown in the chat form's list and view, against the same
// lines appended to a bare ListModel (the least any chat screen must do). For each: the time
// per line over the first 1,000 lines and over the 9,000 after them, until the last is in the
// list (the view takes lines in once a frame: how long it then takes to catch up is shown
// apart), and the resident memory before, after 1,000 and after 10,000 lines. Each run is a process
// of its own, alternating; the medians are reported with the targets.
//
//     tiralo-chatlist-bench [--runs N]     (on a display: scripts/run-chat-benchmark.sh)
//
// The form is the program's own (qrc:/qml/qmlFormsA/FormChat.qml), set up as the program sets
// up its interface; only the sign-in is driven by this harness's window.

#include "ChildRuns.h"
#include "GameSessionFrontend.h"
#include "IOSKeyboard.h"
#include "Logger/LogCategories.h"
#include "Logger/Logger.h"
#include "Logger/QmlLog.h"
#include "PartnerServer.h"
#include "ProgramLifecycle.h"
#include "QmlRegistrations.h"
#include "TiraloProgram.h"
#include "support/FakeGameServers.h"
#include "support/FakeScript.h"
#include "support/FakeWorldPackets.h"
#include "support/IsolatedEnvironment.h"
#include "support/ProgramCore.h"
#include "support/ThreadHost.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QGuiApplication>
#include <QProcess>
#include <QQmlApplicationEngine>
#include <QQmlContext>
#include <QTemporaryDir>
#include <QTextStream>
#include <QTimer>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <memory>
#include <vector>

namespace {

using ChildRuns::median;

constexpr int kFirstLines = 1000;
constexpr int kAllLines = 10000;
constexpr int kTimeoutMs = 300000;
constexpr char kResultLine[] = "chatlist-bench: ";

// Serves the events until the condition holds; false when the time ran out.
template<class Condition>
bool waitFor(Condition condition, int timeoutMs = kTimeoutMs)
{
    QElapsedTimer clock;
    clock.start();
    while (!condition()) {
        if (clock.elapsed() > timeoutMs)
            return false;
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
    }
    return true;
}

// A say of the echo player, as a city's chat might carry it.
FakeScript sayLines(int first, int count)
{
    QList<FakeWorldPacket> packets;
    packets.reserve(count);
    for (int i = first; i < first + count; ++i) {
        FakeChatMessage say;
        say.type = 1;
        say.sender = FakeGameServers::EchoGuid;
        say.text = QStringLiteral("WTS |cffa335ee|Hitem:19019:0:0:0|h[Thunderfury]|h|r pst, line ")
            + QString::number(i);
        packets.append(FakeWorldPackets::messageChat(say));
    }
    return FakeScript().packets(packets);
}

struct Sample
{
    double firstNsPerLine = -1;
    double laterNsPerLine = -1;
    long startKb = -1;
    long firstKb = -1;
    long allKb = -1;
    // From the last line in the list to the view having taken it in.
    double firstCatchUpMs = -1;
    double laterCatchUpMs = -1;
};

int runChild(int &argc, char **argv, const QString &mode)
{
    TiraloProgram::selectControlsStyle();
    QGuiApplication application(argc, argv);
    TiraloProgram::chooseSceneGraphBackend();
    QCoreApplication::setOrganizationName(QStringLiteral("Tiralo"));
    QCoreApplication::setApplicationName(QStringLiteral("Tiralo"));
    registerLogCategories(Logger::instance());
    // As the program runs by default: no log files, every console line built and written, here
    // to /dev/null in place of the terminal (open until the process ends, as the logger writes
    // until then).
    FILE *console = std::fopen("/dev/null", "w");
    if (!console) {
        std::fprintf(stderr, "/dev/null could not be opened\n");
        return 1;
    }
    Logger::instance()->setConsoleFile(console);
    ProgramLifecycle::setDefaultLocale(QStringLiteral("en_US"));
    ProgramLifecycle::loadProtocolSeeds();
    PartnerServer::registerMetaTypes();
    ProgramCore core;
    TiraloProgram::addFonts();

    ThreadHost serverThread;
    FakeGameServers *servers = nullptr;
    bool listening = false;
    serverThread.run([&] {
        servers = new FakeGameServers;
        servers->setUpStandardWorld();
        listening = servers->listen();
    });
    if (!listening) {
        std::fprintf(stderr, "the fake servers could not listen\n");
        return 1;
    }

    IOSKeyboard keyboard;
    QmlLog qmlLog;
    auto engine = std::make_unique<QQmlApplicationEngine>();
    QmlRegistrations::publish(engine.get(), &keyboard, &qmlLog);
    engine->rootContext()->setContextProperty(QStringLiteral("benchMode"), mode);
    engine->rootContext()->setContextProperty(QStringLiteral("benchRealmlist"),
                                              servers->realm().address().toString());
    engine->load(QUrl::fromLocalFile(QStringLiteral(TIRALO_CHATLIST_BENCH_QML)));
    if (engine->rootObjects().isEmpty())
        return 1;
    QObject *window = engine->rootObjects().first();
    const auto count = [window](const char *what) {
        return window->property(what).toInt();
    };

    // In the world, with everything that comes with the login shown (message of the day,
    // channels joined): nothing new for a second.
    if (!waitFor([window] { return window->property("inWorld").toBool(); })) {
        std::fprintf(stderr, "never reached the world\n");
        return 1;
    }
    int settled = -1;
    QElapsedTimer quiet;
    quiet.start();
    waitFor([&] {
        if (count("shown") != settled) {
            settled = count("shown");
            quiet.restart();
        }
        return settled > 0 && quiet.elapsed() > 1000;
    });

    // One burst of lines: the time until all are in the list, then until the view has them.
    const auto burst = [&](int first, int lines, qint64 *receivedNs, double *catchUpMs) {
        QElapsedTimer clock;
        clock.start();
        servers->world().push(sayLines(first, lines));
        const int target = settled + first + lines;
        if (!waitFor([&] { return count("received") >= target; }))
            return false;
        *receivedNs = clock.nsecsElapsed();
        if (!waitFor([&] { return count("shown") >= target; }))
            return false;
        *catchUpMs = double(clock.nsecsElapsed() - *receivedNs) / 1e6;
        return true;
    };
    Sample sample;
    qint64 firstNs = 0;
    qint64 laterNs = 0;
    sample.startKb = ChildRuns::residentKb();
    if (!burst(0, kFirstLines, &firstNs, &sample.firstCatchUpMs))
        return 2;
    sample.firstKb = ChildRuns::residentKb();
    if (!burst(kFirstLines, kAllLines - kFirstLines, &laterNs, &sample.laterCatchUpMs))
        return 2;
    sample.allKb = ChildRuns::residentKb();
    sample.firstNsPerLine = double(firstNs) / kFirstLines;
    sample.laterNsPerLine = double(laterNs) / (kAllLines - kFirstLines);

    std::printf("%s%.0f %.0f %ld %ld %ld %.1f %.1f\n", kResultLine, sample.firstNsPerLine,
                sample.laterNsPerLine, sample.startKb, sample.firstKb, sample.allKb,
                sample.firstCatchUpMs, sample.laterCatchUpMs);
    std::fflush(stdout);

    ProgramLifecycle::stopGameSession(window->findChild<GameSessionFrontend *>());
    engine.reset();
    ProgramLifecycle::tearDown(nullptr);
    serverThread.run([&] { delete servers; });
    return 0;
}

Sample measure(const QString &mode)
{
    QTemporaryDir home;
    QProcess process;
    process.setProcessEnvironment(TestProcess::isolatedEnvironment(home));
    process.setStandardErrorFile(QProcess::nullDevice());
    process.start(QCoreApplication::applicationFilePath(), {QStringLiteral("--child"), mode});
    Sample sample;
    if (!process.waitForFinished(kTimeoutMs + 60000)) {
        process.kill();
        process.waitForFinished();
        return sample;
    }
    for (const QByteArray &line : process.readAllStandardOutput().split('\n')) {
        if (!line.startsWith(kResultLine))
            continue;
        const QList<QByteArray> fields = line.mid(int(std::strlen(kResultLine))).split(' ');
        if (fields.size() != 7)
            break;
        sample.firstNsPerLine = fields[0].toDouble();
        sample.laterNsPerLine = fields[1].toDouble();
        sample.startKb = fields[2].toLong();
        sample.firstKb = fields[3].toLong();
        sample.allKb = fields[4].toLong();
        sample.firstCatchUpMs = fields[5].toDouble();
        sample.laterCatchUpMs = fields[6].toDouble();
    }
    return sample;
}

QString figure(double value, int width, int decimals = 0)
{
    return QString::number(value, 'f', decimals).rightJustified(width);
}

int runParent(int runs)
{
    QTextStream out(stdout);
    struct Series
    {
        std::vector<double> first, later, allKbPerLine, firstCatchUp, laterCatchUp;
        std::vector<long> firstKb, allKb;
    };
    Series baseline, form;
    for (int i = 0; i < runs; ++i) {
        for (const QString &mode : {QStringLiteral("baseline"), QStringLiteral("form")}) {
            const Sample sample = measure(mode);
            if (sample.firstNsPerLine < 0) {
                out << "run " << i << " of " << mode << " did not finish\n";
                return 1;
            }
            Series &series = mode == QLatin1String("form") ? form : baseline;
            series.first.push_back(sample.firstNsPerLine);
            series.later.push_back(sample.laterNsPerLine);
            series.firstKb.push_back(sample.firstKb);
            series.allKb.push_back(sample.allKb);
            series.firstCatchUp.push_back(sample.firstCatchUpMs);
            series.laterCatchUp.push_back(sample.laterCatchUpMs);
            series.allKbPerLine.push_back(double(sample.allKb - sample.startKb) / kAllLines);
            out << "run " << i << ' ' << mode << ": " << figure(sample.firstNsPerLine / 1000, 0, 1)
                << " us per line for the first 1,000, "
                << figure(sample.laterNsPerLine / 1000, 0, 1) << " us for the 9,000 after; "
                << sample.startKb << " / " << sample.firstKb << " / " << sample.allKb
                << " kB resident before / after 1,000 / after 10,000\n";
            out.flush();
        }
    }
    const double formFirst = median(form.first);
    const double formLater = median(form.later);
    const double baseFirst = median(baseline.first);
    const double baseLater = median(baseline.later);
    const double ratioFirst = formFirst / baseFirst;
    const double ratioLater = formLater / baseLater;
    const double growth = formLater / formFirst;
    const double bytesPerLine = median(form.allKbPerLine) * 1024;
    const bool costMet = ratioFirst <= 3.0 && ratioLater <= 3.0;
    const bool flatMet = growth <= 1.5;
    const bool memoryMet = bytesPerLine < 2048;

    out << "\nmedian of " << runs << " runs                 bare ListModel   chat form   ratio\n";
    out << "time per line, first 1,000       " << figure(baseFirst / 1000, 10, 1) << " us"
        << figure(formFirst / 1000, 9, 1) << " us" << figure(ratioFirst, 7, 2) << "x\n";
    out << "time per line, next 9,000        " << figure(baseLater / 1000, 10, 1) << " us"
        << figure(formLater / 1000, 9, 1) << " us" << figure(ratioLater, 7, 2) << "x\n";
    out << "view caught up after the list    " << figure(median(form.firstCatchUp), 20, 1)
        << " ms (1,000), " << figure(median(form.laterCatchUp), 0, 1) << " ms (10,000)\n";
    out << "resident after 1,000 lines       " << figure(median(baseline.firstKb), 10) << " kB"
        << figure(median(form.firstKb), 9) << " kB\n";
    out << "resident after 10,000 lines      " << figure(median(baseline.allKb), 10) << " kB"
        << figure(median(form.allKb), 9) << " kB\n";
    out << "resident growth per line         " << figure(median(baseline.allKbPerLine) * 1024, 10)
        << " B " << figure(bytesPerLine, 9) << " B\n\n";
    out << "targets: per line within 3x the bare ListModel: " << (costMet ? "met" : "MISSED")
        << "; flat from 1,000 to 10,000 (next 9,000 / first 1,000 = " << figure(growth, 0, 2)
        << ", at most 1.5): " << (flatMet ? "met" : "MISSED")
        << "; under 2 KB resident per line: " << (memoryMet ? "met" : "MISSED") << '\n';
    return costMet && flatMet && memoryMet ? 0 : 2;
}

} // namespace

int main(int argc, char *argv[])
{
    return ChildRuns::main(argc, argv, 3, runChild, runParent);
}
