#include "DbcManager.h"
#include "GameSessionFrontend.h"
#include "InternalAPIFrontend.h"
#include "ProgramLifecycle.h"
#include "ProgramTwins.h"
#include "ProtocolSeeds.h"
#include "SharedSessionObjects.h"
#include "Utilities/TempFolder.h"
#include "Utilities/TempFolder_p.h"
#include "WorldChatHandler.h"
#include "support/BackendsGone.h"
#include "support/FakeGameServers.h"
#include "support/GameSessionRun.h"
#include "support/LogSpy.h"
#include "support/NotADatabase.h"
#include "support/TestEnvironment.h"
#include "support/TestWaits.h"

#include <QCoreApplication>
#include <QFileInfo>
#include <QLocale>
#include <QPointer>
#include <QScopeGuard>
#include <QTemporaryDir>
#include <QThread>

#include <memory>

class TestProgramLifecycle : public QObject
{
    Q_OBJECT
private slots:
    void cleanup();
    void defaultLocale_data();
    void defaultLocale();
    void systemLocaleWithoutLanguageMeansEnglish();
    void seedsReachTheSessions();
    void serviceThreadsEndAfterTheirFrontends();
    void orderlyEndJoinsTheHandlersOwnThreads();
    void gameDataFailureAsTheEndBegins_data();
    void gameDataFailureAsTheEndBegins();
    // Last: it ends the application's run.
    void noTemporaryFolderIsMadeOnceQuitRemovedIt();
};

void TestProgramLifecycle::cleanup()
{
    QLocale::setDefault(QLocale(QStringLiteral("en_US")));
}

void TestProgramLifecycle::defaultLocale_data()
{
    QTest::addColumn<QString>("requested");
    QTest::addColumn<QString>("expected");
    QTest::newRow("russian") << QStringLiteral("ru_RU") << QStringLiteral("ru_RU");
    QTest::newRow("german") << QStringLiteral("de_DE") << QStringLiteral("de_DE");
    QTest::newRow("C") << QStringLiteral("C") << QStringLiteral("en_US");
    QTest::newRow("POSIX") << QStringLiteral("POSIX") << QStringLiteral("en_US");
    QTest::newRow("no language") << QStringLiteral("xx_YY") << QStringLiteral("en_US");
}

void TestProgramLifecycle::defaultLocale()
{
    QFETCH(QString, requested);
    QFETCH(QString, expected);
    QCOMPARE(ProgramLifecycle::setDefaultLocale(requested).name(), expected);
    QCOMPARE(QLocale().name(), expected);
}

void TestProgramLifecycle::systemLocaleWithoutLanguageMeansEnglish()
{
    // The tests run under LC_ALL=C.UTF-8, a system locale without a language.
    const QString system = QLocale::system().uiLanguages().value(0);
    if (!system.isEmpty() && system != QLatin1String("C") && system != QLatin1String("POSIX"))
        QSKIP("The system locale names a language here");
    QCOMPARE(ProgramLifecycle::setDefaultLocale().name(), QStringLiteral("en_US"));
}

void TestProgramLifecycle::seedsReachTheSessions()
{
    QCOMPARE(sessionProtocolSeeds().seed8606(), ProtocolSeeds().seed8606());
    // The test's home has no settings file: the built-in seeds are read.
    ProgramLifecycle::loadProtocolSeeds();
    QCOMPARE(sessionProtocolSeeds().seed12340ClientToServer(),
             ProtocolSeeds().seed12340ClientToServer());
}

void TestProgramLifecycle::serviceThreadsEndAfterTheirFrontends()
{
    ProgramTwins::registerAll();
    BackendsGone backends;
    auto api = std::make_unique<InternalAPIFrontend>();
    auto secondApi = std::make_unique<InternalAPIFrontend>();
    auto session = std::make_unique<GameSessionFrontend>();
    backends.watch({session.get()});
    // One thread per backend of its own; the game session's backend lives in networkThread,
    // which the end stops separately.
    const QList<QPointer<QThread>> threads =
        ProgramLifecycle::backendThreads({api.get(), secondApi.get(), session.get()});
    QCOMPARE(threads.size(), 1);
    QVERIFY(threads.first() != networkThread());
    QVERIFY(threads.first()->isRunning());

    // A frontend still holds the backend: the wait ends at its bound, and says so.
    api.reset();
    QTest::ignoreMessage(QtWarningMsg, "Service threads did not end within 50 ms");
    QVERIFY(!ProgramLifecycle::waitForThreadsToEnd(threads, 50));

    secondApi.reset();
    QVERIFY(ProgramLifecycle::waitForThreadsToEnd(threads, TestWaits::scaled(20000)));
    QVERIFY(threads.first().isNull());
    session.reset();
}

void TestProgramLifecycle::orderlyEndJoinsTheHandlersOwnThreads()
{
    // A session that ends with the program deletes its handlers through their own threads'
    // queues: the orderly end waits for those threads as well, so that none still runs (or only
    // starts its event loop) once the application object is gone. Here the chat handler's thread
    // is still busy with its stop when the session has ended.
    ProgramLifecycle::registerSessionTwins();
    FakeGameServers servers;
    servers.setUpStandardWorld();
    QVERIFY(servers.listen());
    GameSessionRun run(&servers);
    run.start(Expansion::WOTLK);
    QVERIFY(run.waitForRealms());
    run.chooseRealm(0);
    QVERIFY(run.waitForCharacters());
    HandlerOrNotifier *chat = nullptr;
    for (const QPointer<QObject> &handler : run.worldHandlers()) {
        if (qobject_cast<WorldChatHandler *>(handler))
            chat = qobject_cast<HandlerOrNotifier *>(handler);
    }
    QVERIFY(chat);
    const QPointer<QThread> chatThread = chat->workerThread();
    QVERIFY(chatThread);
    // Queued behind its stop, so the session ends meanwhile and the handler's deletion waits.
    QObject::connect(
        chat, &HandlerOrNotifier::handleFinished, chat,
        [chat] {
            QMetaObject::invokeMethod(
                chat, [] { QThread::msleep(300); }, Qt::QueuedConnection);
        },
        Qt::DirectConnection);

    // The run's backends go through the network thread's queue, which the end stops.
    const auto restart = qScopeGuard([] { networkThread()->start(QThread::LowPriority); });
    QVERIFY(ProgramLifecycle::tearDown(&run.game));
    QVERIFY(chatThread.isNull());
}

void TestProgramLifecycle::gameDataFailureAsTheEndBegins_data()
{
    QTest::addColumn<QString>("locale");
    QTest::addColumn<Expansion::Addon>("build");
    // The use of the temporary folder after which the end begins; 0: before the first.
    QTest::addColumn<int>("endAfterUse");
    // The one critical line, or none: then the end is told at debug level.
    QTest::addColumn<QString>("error");
    QTest::newRow("refused: the end had begun")
        << QStringLiteral("en_US") << Expansion::WOTLK << 0 << QString();
    // No resource for the build: its copy fails like a full disk.
    QTest::newRow("copy failed as the end began")
        << QStringLiteral("en_US") << Expansion::UNKNOWN << 1 << QStringLiteral("Can't unzip:");
    QTest::newRow("copy did not open as the end began")
        << NotADatabase::locale() << Expansion::WOTLK << 2 << QStringLiteral("Can't open DBC DB:");
}

void TestProgramLifecycle::gameDataFailureAsTheEndBegins()
{
    // A quit that begins as the game data fails removes the temporary folder: only the failure
    // that the end caused is no error; a failure of its own stays one.
    QFETCH(QString, locale);
    QFETCH(Expansion::Addon, build);
    QFETCH(int, endAfterUse);
    QFETCH(QString, error);
    ProgramTwins::registerAll();
    NotADatabase::registerResource();
    QTemporaryDir temp;
    QVERIFY(temp.isValid());
    TempFolder::setUpPaths(temp.path());
    int uses = 0;
    TempFolder::setUsedHook([&uses, endAfterUse] {
        if (++uses == endAfterUse)
            TempFolder::removeAtEnd();
    });
    const auto unhook = qScopeGuard([] { TempFolder::setUsedHook({}); });
    if (endAfterUse == 0)
        TempFolder::removeAtEnd();

    BackendsGone backends;
    DbcManager manager;
    backends.watch(manager.findChildren<TwinObject *>());
    LogSpy log;
    QVERIFY(!manager.openDb(build, locale, Wow::RealmZone(1)));
    QVERIFY2(uses >= endAfterUse, "The end never began");
    const QStringList errors = log.messages(QStringLiteral("default"), QtCriticalMsg);
    if (error.isEmpty()) {
        QVERIFY2(errors.isEmpty(), qPrintable(errors.join('\n')));
        QVERIFY(log.contains(QStringLiteral("default"),
                             QStringLiteral("The program is ending; game data not opened:"),
                             QtDebugMsg));
    } else {
        QCOMPARE(errors.size(), 1);
        QVERIFY2(errors.first().startsWith(error), qPrintable(errors.first()));
    }
}

void TestProgramLifecycle::noTemporaryFolderIsMadeOnceQuitRemovedIt()
{
    // At quit the temporary folder goes while the core thread may still be preparing the game
    // data of a world session that ends with the program: from then on no folder is made, and
    // such an end is no error.
    QTemporaryDir temp;
    QVERIFY(temp.isValid());
    const QString root = temp.path() + QStringLiteral("/Tiralo");
    const QString database = QStringLiteral(":/assets/dbc/12340_en_US.db");
    TempFolder::setUpPaths(temp.path());
    ProgramLifecycle::setUpApplication(QCoreApplication::instance());
    LogSpy log;
    QVERIFY(!DbcManager::copyResourceToTempDir(database).isEmpty());

    QVERIFY(QMetaObject::invokeMethod(QCoreApplication::instance(), "aboutToQuit"));
    QVERIFY(!QFileInfo::exists(root));
    QCOMPARE(DbcManager::copyResourceToTempDir(database), QString());
    DbcManager manager;
    QVERIFY(!manager.openDb(Expansion::WOTLK, QStringLiteral("en_US"), Wow::RealmZone(1)));
    QVERIFY(!QFileInfo::exists(root));
    QStringList wrong;
    for (const LogSpy::Entry &entry : log.entries()) {
        if (entry.type == QtWarningMsg || entry.type == QtCriticalMsg)
            wrong << entry.message;
    }
    QVERIFY2(wrong.isEmpty(), qPrintable(wrong.join('\n')));
}

TIRALO_TEST_MAIN(TestProgramLifecycle)
#include "tst_programlifecycle.moc"
