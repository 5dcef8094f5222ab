// The graphical program: as a subprocess (options, environment report, log files, registrations
// of the twin families, temporary folder, SIGTERM) and its start-up steps in this process (root
// window, fonts, controls style).

#include "IOSKeyboard.h"
#include "Logger/LogCategories.h"
#include "Logger/QmlLog.h"
#include "ProgramLifecycle.h"
#include "ProgramTwins.h"
#include "QmlRegistrations.h"
#include "TiraloProgram.h"
#include "TwinObject.h"
#include "support/BackendsGone.h"
#include "support/FakeGameServers.h"
#include "support/GameSessionRun.h"
#include "support/LogSpy.h"
#include "support/TestEnvironment.h"
#include "support/TestProcess.h"
#include "support/TestWaits.h"

#include <QDir>
#include <QFile>
#include <QFontDatabase>
#include <QFontInfo>
#include <QGuiApplication>
#include <QHash>
#include <QMutex>
#include <QProcess>
#include <QProcessEnvironment>
#include <QQmlApplicationEngine>
#include <QQmlComponent>
#include <QQmlContext>
#include <QQmlEngine>
#include <QQuickStyle>
#include <QQuickWindow>
#include <QRegularExpression>
#include <QSignalSpy>
#include <QTemporaryDir>

#include <csignal>
#include <memory>
#include <unistd.h>

namespace {

const QString kTime = QStringLiteral("\\[\\d\\d:\\d\\d:\\d\\d\\.\\d\\d\\d\\]");

// One run of the program in folders of its own: home, settings, data (with the log) and
// temporary path.
class ProgramRun
{
public:
    ProgramRun()
    {
        QProcessEnvironment environment = TestProcess::isolatedEnvironment(m_dir);
        environment.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
        environment.insert(QStringLiteral("QT_QUICK_BACKEND"), QStringLiteral("software"));
        m_process.setProcessEnvironment(environment);
    }

    QString tempPath() const { return m_dir.filePath("tmp"); }
    QString logFile(const QString &name) const
    {
        return m_dir.filePath(QStringLiteral("data/Tiralo/Tiralo/log/") + name);
    }
    QString logText(const QString &name) const
    {
        QFile file(logFile(name));
        return file.open(QIODevice::ReadOnly) ? QString::fromUtf8(file.readAll()) : QString();
    }

    void start(const QStringList &arguments)
    {
        m_process.start(QStringLiteral(TIRALO_PROGRAM_PATH), arguments);
        QVERIFY(m_process.waitForStarted(TestWaits::scaled(30000)));
    }

    // On an X display of its own, with the renderer a person gets there. The program runs
    // below the display's tools, so it leaves its process id for signal().
    void startOnAnXDisplay(const QStringList &arguments)
    {
        QProcessEnvironment environment = m_process.processEnvironment();
        environment.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("xcb"));
        environment.remove(QStringLiteral("QT_QUICK_BACKEND"));
        m_process.setProcessEnvironment(environment);
        m_pidFile = m_dir.filePath("program.pid");
        m_process.start(QStringLiteral(TIRALO_WITH_DISPLAY),
                        QStringList{QStringLiteral("sh"), QStringLiteral("-c"),
                                    QStringLiteral("echo $$ > \"$0\" && exec \"$@\""), m_pidFile,
                                    QStringLiteral(TIRALO_PROGRAM_PATH)}
                            + arguments);
        QVERIFY(m_process.waitForStarted(TestWaits::scaled(30000)));
    }

    // On an X server of the test's own, which takeDisplayAway() ends under the program. The
    // server chooses a free display number and tells it once it listens.
    void startOnAnXServerOfItsOwn(const QStringList &arguments)
    {
        m_xServer.start(QStringLiteral("Xvfb"),
                        {QStringLiteral("-displayfd"), QStringLiteral("1"),
                         QStringLiteral("-screen"), QStringLiteral("0"),
                         QStringLiteral("1280x1024x24"), QStringLiteral("-nolisten"),
                         QStringLiteral("tcp")});
        QVERIFY(m_xServer.waitForStarted(TestWaits::scaled(30000)));
        QVERIFY(QTest::qWaitFor(
            [this] { return m_xServer.canReadLine() || m_xServer.state() == QProcess::NotRunning; },
            TestWaits::scaled(60000)));
        const QByteArray display = m_xServer.readLine().trimmed();
        QVERIFY2(!display.isEmpty(), m_xServer.readAllStandardError().constData());
        QProcessEnvironment environment = m_process.processEnvironment();
        environment.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("xcb"));
        environment.remove(QStringLiteral("QT_QUICK_BACKEND"));
        environment.insert(QStringLiteral("DISPLAY"), QLatin1Char(':') + QLatin1String(display));
        m_process.setProcessEnvironment(environment);
        start(arguments);
    }

    // The X server dies under the program, as when a person's display goes.
    void takeDisplayAway()
    {
        m_xServer.kill();
        m_xServer.waitForFinished(TestWaits::scaled(30000));
    }

    // Until the program is up: its window shown (the log says so) and the event loop about to run.
    bool waitUntilShown()
    {
        return QTest::qWaitFor(
            [this] { return logText("general.log").contains("Root window shown:"); },
            TestWaits::scaled(60000));
    }

    // Only while it runs: a pid of 0 would signal the test's whole process group.
    void signal(int number)
    {
        qint64 pid = m_process.processId();
        if (!m_pidFile.isEmpty()) {
            QFile file(m_pidFile);
            pid = file.open(QIODevice::ReadOnly) ? file.readAll().trimmed().toLongLong() : 0;
        }
        if (pid > 0)
            ::kill(pid_t(pid), number);
    }

    // Waits for the end; false when it did not come (the process is then killed).
    bool finish(int timeoutMs = 60000)
    {
        if (m_process.state() != QProcess::NotRunning
            && !m_process.waitForFinished(TestWaits::scaled(timeoutMs))) {
            m_process.kill();
            m_process.waitForFinished(TestWaits::scaled(30000));
            return false;
        }
        m_stdout += QString::fromLocal8Bit(m_process.readAllStandardOutput());
        m_stderr += QString::fromLocal8Bit(m_process.readAllStandardError());
        return true;
    }

    QProcess &process() { return m_process; }
    QString output() const { return m_stdout; }
    QString errors() const { return m_stderr; }

private:
    QTemporaryDir m_dir;
    QProcess m_process;
    // The X server of the test's own, when it has one.
    QProcess m_xServer;
    QString m_pidFile;
    QString m_stdout;
    QString m_stderr;
};

} // namespace

class TestProgram : public QObject
{
    Q_OBJECT
private slots:
    // First: the style is resolved once, when Qt Quick Controls are first used in this process.
    void controlsStyleLeavesTheUsersChoice();
    void badCommandLineEndsBeforeAnyWindow_data();
    void badCommandLineEndsBeforeAnyWindow();
    void startsLogsAndEndsOnSigterm();
    void twinFamiliesAreRegisteredInOrder();
    void drawsWithoutOpenGLToo();
    void endsCleanlyOnAnXDisplay_data();
    void endsCleanlyOnAnXDisplay();
    void endsWithQtsStatusWhenTheDisplayGoes();
    void staleTemporaryFoldersAreRemoved();
    void localeOptionChoosesTheLanguage_data();
    void localeOptionChoosesTheLanguage();

    void endFindsEveryFrontendOfTheInterface();
    void rootWindowIsShownAndPublished();
    void rootThatIsNoWindowIsAFailure_data();
    void rootThatIsNoWindowIsAFailure();
    void fontsAndSubstitutes();
    void sessionHandlersLeaveQmlInItsThread();
};

void TestProgram::badCommandLineEndsBeforeAnyWindow_data()
{
    QTest::addColumn<QStringList>("arguments");
    QTest::addColumn<QString>("message");
    QTest::newRow("unknown option")
        << QStringList{"-nosuchoption"} << QStringLiteral("Unknown option 'nosuchoption'.");
    QTest::newRow("help is unknown too")
        << QStringList{"--help"} << QStringLiteral("Unknown option 'help'.");
    QTest::newRow("locale without value")
        << QStringList{"-locale"} << QStringLiteral("Missing value after '-locale'.");
}

void TestProgram::badCommandLineEndsBeforeAnyWindow()
{
    QFETCH(QStringList, arguments);
    QFETCH(QString, message);
    ProgramRun run;
    run.start(QStringList{"-log"} + arguments);
    QVERIFY(run.finish());
    QCOMPARE(run.process().exitStatus(), QProcess::NormalExit);
    QCOMPARE(run.process().exitCode(), 1);
    QVERIFY2(run.errors().contains(message), qPrintable(run.errors()));
    // Nothing after the options ran: no log file, no environment report.
    QVERIFY(!QFile::exists(run.logFile("general.log")));
    QVERIFY(!run.output().contains("Working dir:"));
}

void TestProgram::startsLogsAndEndsOnSigterm()
{
    ProgramRun run;
    run.start({"-log", "-locale", "ru_RU", "-locale", "en_US"});
    QVERIFY(run.waitUntilShown());
    run.signal(SIGTERM);
    QVERIFY(run.finish());
    QCOMPARE(run.process().exitStatus(), QProcess::NormalExit);
    QCOMPARE(run.process().exitCode(), 0);
    QVERIFY2(!QString(run.output() + run.errors()).contains("QThread: Destroyed"),
             qPrintable(run.errors()));

    // The options' line was written before any file was open: on the console only.
    QVERIFY2(run.output().contains("Command line options: (\"log\", \"locale\", \"locale\")"),
             qPrintable(run.output()));
    const QString log = run.logText("general.log");
    QVERIFY(!log.contains("Command line options:"));

    // The environment report, in order, each line with CR LF and without a function part.
    const QStringList report = {
        "Working dir: \""
            + QRegularExpression::escape(
                QFileInfo(QStringLiteral(TIRALO_PROGRAM_PATH)).absolutePath())
            + "\"",
        "Store settings in: \".*/config/Tiralo\\.conf\"",
        "Temp dir: \"" + QRegularExpression::escape(run.tempPath()) + "\"",
        "Platform: .+ .+\\. Device Model: .+\\. Tablet: [01]\\. Version: 1\\.4\\.0\\. Build: 35",
        "Used locale: \"en_US\"",
        "Screen resolution: \\d+ x \\d+\\. Screen phisical size \\(diag\\): [\\d.]+ inches\\.",
        "Screen available geometry: QRect\\(.*\\)",
        "Screen density: [\\d.]+\\. dp: [\\d.]+\\. sp: [\\d.]+\\. DevicePixelRatio: [\\d.]+",
        "Screen orientation: Qt::\\w+Orientation",
    };
    QString pattern;
    for (const QString &line : report)
        pattern += kTime + ' ' + line + "\\r\\n(?:.*\\r\\n)*?";
    QVERIFY2(QRegularExpression(pattern).match(log).hasMatch(), qPrintable(log));
    // A signal handler of the compiled interface names itself in the function part, as a
    // function does.
    QVERIFY2(QRegularExpression(kTime + "\\[onHeightChanged\\] QML root height = \\d+\\r\\n")
                 .match(log)
                 .hasMatch(),
             qPrintable(log));
    // Nothing came out wrong while the interface loaded. The offscreen platform only says that
    // it keeps no window size bounds (the window takes its form's size).
    QStringList wrong;
    const QStringList lines = log.split(QStringLiteral("\r\n"));
    for (const QString &line : lines) {
        if ((line.contains("[ERROR]") || line.contains("[WARNING]"))
            && !line.contains("This plugin does not support propagateSizeHints()")) {
            wrong << line;
        }
    }
    QVERIFY2(wrong.isEmpty(), qPrintable(wrong.join('\n')));
}

void TestProgram::twinFamiliesAreRegisteredInOrder()
{
    ProgramRun run;
    run.start({"-log"});
    QVERIFY(run.waitUntilShown());
    run.signal(SIGINT);
    QVERIFY(run.finish());
    QCOMPARE(run.process().exitCode(), 0);

    const QStringList families = {"GameSession",        "RealmSession", "WorldSession",
                                  "ChatProcessor",      "Core",         "InternalAPI",
                                  "PartnerServersModel"};
    QStringList expected;
    for (const QString &family : families) {
        expected << QStringLiteral("Register Frontend object: type = %1Frontend, name = \"%2\"")
                        .arg(family, family)
                 << QStringLiteral("Register Backend object: type = %1Backend, name = \"%2\"")
                        .arg(family, family);
    }
    QStringList lines;
    const QStringList fileLines = run.logText("twins.log").split("\r\n", Qt::SkipEmptyParts);
    for (const QString &line : fileLines) {
        if (line.contains("Register "))
            lines << line.section(QLatin1Char(' '), 1);
    }
    QCOMPARE(lines, expected);
}

void TestProgram::drawsWithoutOpenGLToo()
{
    // The offscreen platform has no OpenGL here; nobody chose a renderer.
    ProgramRun run;
    QProcessEnvironment environment = run.process().processEnvironment();
    environment.remove(QStringLiteral("QT_QUICK_BACKEND"));
    run.process().setProcessEnvironment(environment);
    run.start({"-log"});
    QVERIFY(run.waitUntilShown());
    // A frame is drawn before the stop is handled: the window was exposed when shown.
    QTest::qWait(500);
    run.signal(SIGTERM);
    QVERIFY(run.finish());
    QCOMPARE(run.process().exitStatus(), QProcess::NormalExit);
    QCOMPARE(run.process().exitCode(), 0);
}

void TestProgram::endsCleanlyOnAnXDisplay_data()
{
    QTest::addColumn<bool>("byHand");
    QTest::newRow("as the tests run it") << false;
    // As a person starts it where no session bus is set (a bare X server): no bus address, and
    // no suppression file either.
    QTest::newRow("by hand, no session bus") << true;
}

void TestProgram::endsCleanlyOnAnXDisplay()
{
    // There the system's OpenGL driver is loaded, and unloaded again before the process ends: a
    // sanitizer build must still report only what is ours at exit, so that stays of the real
    // program can be run under the sanitizers.
    QFETCH(bool, byHand);
    ProgramRun run;
    if (byHand) {
        QProcessEnvironment environment = run.process().processEnvironment();
        environment.remove(QStringLiteral("DBUS_SESSION_BUS_ADDRESS"));
        environment.remove(QStringLiteral("LSAN_OPTIONS"));
        run.process().setProcessEnvironment(environment);
    }
    run.startOnAnXDisplay({"-log"});
    QVERIFY(run.waitUntilShown());
    QTest::qWait(500);
    run.signal(SIGTERM);
    QVERIFY(run.finish());
    QVERIFY2(!QString(run.output() + run.errors()).contains("Sanitizer"), qPrintable(run.errors()));
    QCOMPARE(run.process().exitStatus(), QProcess::NormalExit);
    QCOMPARE(run.process().exitCode(), 0);
}

void TestProgram::endsWithQtsStatusWhenTheDisplayGoes()
{
    // Qt's X11 platform and Xlib call exit(1) when the connection to the display breaks, from
    // inside the event loop or the render thread's frame: the window, its engine, the threads
    // that lay out and draw and the services QML reads are all still alive then.
    ProgramRun run;
    run.startOnAnXServerOfItsOwn({"-log"});
    QVERIFY(run.waitUntilShown());
    run.takeDisplayAway();
    QVERIFY(run.finish());
    const QString all = run.output() + run.errors();
    const int report = all.indexOf(QRegularExpression("Sanitizer|runtime error"));
    QVERIFY2(report < 0, qPrintable(all.mid(qMax(0, report - 300), 900)));
    QCOMPARE(run.process().exitStatus(), QProcess::NormalExit);
    QCOMPARE(run.process().exitCode(), 1);
    QVERIFY2(all.contains("The X11 connection broke"), qPrintable(all));
    QVERIFY2(run.logText("general.log").contains("ends at once, with status 1"),
             qPrintable(run.logText("general.log")));
}

void TestProgram::staleTemporaryFoldersAreRemoved()
{
    ProgramRun run;
    // A process that has ended leaves its folder behind.
    QProcess ended;
    ended.start(QStringLiteral("true"), QStringList());
    QVERIFY(ended.waitForStarted(TestWaits::scaled(30000)));
    const qint64 pid = ended.processId();
    QVERIFY(ended.waitForFinished(TestWaits::scaled(30000)));
    const QString stale = run.tempPath() + "/Tiralo/" + QString::number(pid);
    QVERIFY(QDir().mkpath(stale + "/assets/dbc"));

    run.start({"-log"});
    QVERIFY(run.waitUntilShown());
    QVERIFY(!QFileInfo::exists(stale));
    run.signal(SIGTERM);
    QVERIFY(run.finish());
    QCOMPARE(run.process().exitCode(), 0);
    QVERIFY(!QFileInfo::exists(run.tempPath() + "/Tiralo"));
}

void TestProgram::localeOptionChoosesTheLanguage_data()
{
    QTest::addColumn<QString>("locale");
    QTest::addColumn<QString>("prompt");
    const QString russian = QStringLiteral("Введите реалмлист и логин/пароль");
    const QString english = QStringLiteral("Enter realmlist and credentials");
    QTest::newRow("ru_RU") << "ru_RU" << russian;
    QTest::newRow("another Russian country") << "ru_UA" << russian;
    QTest::newRow("de_DE: no catalogue") << "de_DE" << english;
    QTest::newRow("C") << "C" << english;
}

void TestProgram::localeOptionChoosesTheLanguage()
{
    QFETCH(QString, locale);
    QFETCH(QString, prompt);
    ProgramRun run;
    run.start({"-log", "-locale", locale});
    // Without a web service the sign-in form comes first, and its prompt is the first status.
    const QString status = QStringLiteral("Status: ");
    QVERIFY2(QTest::qWaitFor([&] { return run.logText("general.log").contains(status); },
                             TestWaits::scaled(60000)),
             qPrintable(run.logText("general.log")));
    run.signal(SIGTERM);
    QVERIFY(run.finish());
    QCOMPARE(run.process().exitCode(), 0);
    const QString log = run.logText("general.log");
    const int at = log.indexOf(status) + status.size();
    QCOMPARE(log.mid(at, log.indexOf(QStringLiteral("\r\n"), at) - at), prompt);
}

void TestProgram::endFindsEveryFrontendOfTheInterface()
{
    IOSKeyboard keyboard;
    QmlLog qmlLog;
    auto engine = std::make_unique<QQmlApplicationEngine>();
    QmlRegistrations::publish(engine.get(), &keyboard, &qmlLog);
    ProgramTwins::registerAll();
    engine->loadData(R"(
import QtQuick 2.15
import QtQuick.Controls 2.15
import ORV.Core 1.0
import ORV.DavIrazar 1.0
ApplicationWindow {
    InternalAPIFrontend { objectName: "top" }
    CoreFrontend { objectName: "core" }
    Item { Item { GameSessionFrontend { objectName: "nested" } } }
    Loader {
        sourceComponent: Component { Item { PartnerServersModelFrontend { objectName: "loaded" } } }
    }
})");
    QCOMPARE(engine->rootObjects().size(), 1);
    const QList<TwinObject *> frontends = TiraloProgram::interfaceFrontends(engine.get());
    QStringList names;
    for (TwinObject *frontend : frontends)
        names << frontend->objectName();
    names.sort();
    QCOMPARE(names, (QStringList{"core", "loaded", "nested", "top"}));

    // The program's end: the services' threads go with the interface, the web client's once the
    // core's statistics driver has let it go too.
    const QList<QPointer<QThread>> threads = ProgramLifecycle::backendThreads(frontends);
    QCOMPARE(threads.size(), 3);
    BackendsGone backends;
    backends.watch(frontends);
    engine.reset();
    QVERIFY(ProgramLifecycle::waitForThreadsToEnd(threads, TestWaits::scaled(20000)));
    // The game session's backend in the network thread too.
    QVERIFY(backends.wait());
}

void TestProgram::rootWindowIsShownAndPublished()
{
    QQmlEngine engine;
    QQmlComponent component(&engine);
    component.setData("import QtQuick.Window 2.15\nWindow { width: 10; height: 10 }", QUrl());
    std::unique_ptr<QObject> window(component.create());
    QVERIFY(window);
    QVERIFY(TiraloProgram::showRootWindow(&engine, window.get()));
    QCOMPARE(engine.rootContext()->contextProperty("root").value<QObject *>(), window.get());
    QVERIFY(qobject_cast<QQuickWindow *>(window.get())->isVisible());
}

void TestProgram::rootThatIsNoWindowIsAFailure_data()
{
    QTest::addColumn<QByteArray>("qml");
    QTest::addColumn<QString>("message");
    QTest::newRow("not loaded") << QByteArray() << QStringLiteral("could not be loaded");
    QTest::newRow("an item") << QByteArray("import QtQuick 2.15\nItem {}")
                             << QStringLiteral("is not a window");
}

void TestProgram::rootThatIsNoWindowIsAFailure()
{
    QFETCH(QByteArray, qml);
    QFETCH(QString, message);
    QQmlEngine engine;
    std::unique_ptr<QObject> created;
    if (!qml.isEmpty()) {
        QQmlComponent component(&engine);
        component.setData(qml, QUrl());
        created.reset(component.create());
        QVERIFY(created);
    }
    LogSpy spy;
    QVERIFY(!TiraloProgram::showRootWindow(&engine, created.get()));
    QVERIFY(spy.contains(QString::fromLatin1(LogCat::Default), message, QtCriticalMsg));
    QVERIFY(!engine.rootContext()->contextProperty("root").isValid());
}

void TestProgram::fontsAndSubstitutes()
{
    TiraloProgram::addFonts();
    QVERIFY(QFontDatabase().families().contains(QStringLiteral("Roboto")));
    QCOMPARE(QFontInfo(QFont(QStringLiteral("Helvetica Neue"))).family(), QStringLiteral("Roboto"));
    const QString morpheus = QFontInfo(QFont(QStringLiteral("Morpheus"))).family();
    QVERIFY2(morpheus == QLatin1String("DejaVu Serif") || morpheus == QLatin1String("Roboto"),
             qPrintable(morpheus));
}

void TestProgram::controlsStyleLeavesTheUsersChoice()
{
    qputenv("QT_QUICK_CONTROLS_STYLE", "Fusion");
    TiraloProgram::selectControlsStyle();
    QCOMPARE(QQuickStyle::name(), QStringLiteral("Fusion"));
    qunsetenv("QT_QUICK_CONTROLS_STYLE");
    TiraloProgram::selectControlsStyle();
    QCOMPARE(QQuickStyle::name(), QStringLiteral("Material"));
}

void TestProgram::sessionHandlersLeaveQmlInItsThread()
{
    // The session handlers live in worker threads, and QML keeps data of its own on each one it
    // is shown (its wrapper, the guards of the properties that hold it), which Qt makes and tears
    // down without a lock, for the engine's thread alone. Each handler of a sign-in is held here
    // as the main window and the forms hold them; when the runs end, every handler must die in
    // the engine's thread, and must have carried that data, made at its birth, from before the
    // engine saw it.
    IOSKeyboard keyboard;
    QmlLog qmlLog;
    QQmlEngine engine;
    QmlRegistrations::publish(&engine, &keyboard, &qmlLog);
    ProgramTwins::registerAll();
    FakeGameServers servers;
    servers.setUpStandardWorld();
    QVERIFY(servers.listen());
    GameSessionRun run(&servers);
    engine.rootContext()->setContextProperty(QStringLiteral("realmSession"), &run.realm);
    engine.rootContext()->setContextProperty(QStringLiteral("worldSession"), &run.world);
    QQmlComponent component(&engine);
    component.setData(R"(
import QtQml 2.15
import ORV.DavIrazar 1.0
QtObject {
    property var realmHandlers: realmSession.handlers
    property var worldHandlers: worldSession.handlers
    property var realmlistHandler: realmSession.handlers[RealmSession.RealmRealmlistHandlerId] || null
    property var chatHandler: worldSession.handlers[WorldSession.WorldChatHandlerId] || null
})",
                      QUrl());
    std::unique_ptr<QObject> holder(component.create());
    QVERIFY2(holder, qPrintable(component.errorString()));

    struct Deaths
    {
        QMutex lock;
        QHash<QString, QThread *> threads;
    };
    // Outlives a test that fails while handlers live.
    const auto deaths = std::make_shared<Deaths>();
    const auto diedIn = [deaths] {
        QMutexLocker locker(&deaths->lock);
        return deaths->threads;
    };
    QStringList watched;
    QStringList madeLate;
    const auto watch = [&](const QList<QPointer<QObject>> &handlers) {
        for (const QPointer<QObject> &handler : handlers) {
            const QString name = QString::fromLatin1(handler->metaObject()->className());
            QObject::connect(
                handler, &QObject::destroyed, handler,
                [deaths, name] {
                    QMutexLocker locker(&deaths->lock);
                    deaths->threads.insert(name, QThread::currentThread());
                },
                Qt::DirectConnection);
            watched << name;
            // Made before QML first saw it, with the ownership that keeps QML's hands off it:
            // a wrapper made now takes no ownership.
            engine.newQObject(handler);
            if (QQmlEngine::objectOwnership(handler) != QQmlEngine::CppOwnership)
                madeLate << name;
        }
    };

    run.start(Expansion::WOTLK);
    QVERIFY(run.waitForRealms());
    QTRY_VERIFY(holder->property("realmlistHandler").value<QObject *>());
    watch(run.realmHandlers());
    run.chooseRealm(0);
    QVERIFY(run.waitForCharacters());
    QTRY_VERIFY(holder->property("chatHandler").value<QObject *>());
    watch(run.worldHandlers());
    run.chooseCharacter(0);
    QVERIFY(run.waitForWorld());
    run.stop();
    QVERIFY(run.waitUntilInactive());

    QCOMPARE(watched.size(), 8);
    QTRY_COMPARE(diedIn().size(), watched.size());
    QStringList elsewhere;
    const QHash<QString, QThread *> threads = diedIn();
    for (auto it = threads.cbegin(); it != threads.cend(); ++it) {
        if (it.value() != QThread::currentThread())
            elsewhere << it.key();
    }
    QCOMPARE(elsewhere, QStringList());
    QCOMPARE(madeLate, QStringList());
    QCOMPARE(holder->property("chatHandler").value<QObject *>(), nullptr);
    QCOMPARE(holder->property("worldHandlers").toList().size(), 0);
}

int main(int argc, char *argv[])
{
    QGuiApplication app(argc, argv);
    TestEnvironment::setUp();
    TestProgram test;
    QTEST_SET_MAIN_SOURCE_PATH
    const int result = QTest::qExec(&test, argc, argv);
    TestEnvironment::tearDown();
    return result;
}

#include "tst_program.moc"
