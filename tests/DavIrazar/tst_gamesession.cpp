#include "BaseModelBuilder.h"
#include "CoreFrontend.h"
#include "DbcConnection.h"
#include "DbcManager.h"
#include "GameSessionBackend.h"
#include "Opcode.h"
#include "ProgramLifecycle.h"
#include "RealmAuthHandler.h"
#include "RealmSessionBackend.h"
#include "ServerData.h"
#include "SharedSessionObjects.h"
#include "Utilities/TempFolder.h"
#include "WorldChatHandler.h"
#include "WorldResolveHandler.h"
#include "WorldSessionBackend.h"
#include "support/FakeSeeds.h"
#include "support/FakeWorldServer.h"
#include "support/GameSessionRun.h"
#include "support/LogSpy.h"
#include "support/NotADatabase.h"
#include "support/ProgramCore.h"
#include "support/SessionEventLog.h"
#include "support/StandInNameResolver.h"
#include "support/TestEnvironment.h"
#include "support/TestWaits.h"

#include <QFile>
#include <QHash>
#include <QLocale>
#include <QMutex>
#include <QScopeGuard>
#include <QSemaphore>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QThread>

#include <atomic>
#include <memory>

namespace {

constexpr quint16 CMSG_PLAYER_LOGIN = Opcode::CMSG_PLAYER_LOGIN;
constexpr quint16 CMSG_NAME_QUERY = Opcode::CMSG_NAME_QUERY;
constexpr quint16 CMSG_MESSAGECHAT = Opcode::CMSG_MESSAGECHAT;

// Where each handler was destroyed, against the thread it lived in.
class DestructionWatch
{
public:
    void watch(const QList<QPointer<QObject>> &objects)
    {
        for (const QPointer<QObject> &object : objects) {
            QObject *raw = object.data();
            QThread *home = raw->thread();
            QObject::connect(
                raw, &QObject::destroyed, raw,
                [this, raw, home] {
                    QMutexLocker locker(&m_lock);
                    m_inOwnThread.insert(raw, QThread::currentThread() == home);
                },
                Qt::DirectConnection);
        }
    }
    int count() const
    {
        QMutexLocker locker(&m_lock);
        return m_inOwnThread.size();
    }
    bool allInOwnThread() const
    {
        QMutexLocker locker(&m_lock);
        for (bool own : m_inOwnThread)
            if (!own)
                return false;
        return true;
    }

private:
    mutable QMutex m_lock;
    QHash<QObject *, bool> m_inOwnThread;
};

} // namespace

// Whole sign-ins through the game session against the fake servers, for both builds: the road
// into the world and its chat, every way a run can fail, going back, and what a run leaves.
class TestGameSession : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase();
    void cleanupTestCase();
    void init();
    void cleanup();

    void roadToAChatLine_data();
    void roadToAChatLine();
    void failuresEndInactive_data();
    void failuresEndInactive();
    void unreadableWorldServerSaysWhy_data();
    void unreadableWorldServerSaysWhy();
    void overlongAccountIsRefusedAfterTheStart();
    void realmSignInEndedInsideItsStartEndsTheGame();
    void backFromTheRealmListStartsNoWorld();
    void backFromTheCharacterListSendsNoLogin();
    void secondSignInStartsAfresh();
    void unsupportedBuildStartsNothing();
    void unpreparedGameDataStopsTheSession_data();
    void unpreparedGameDataStopsTheSession();
    void gameDataIsOpenForTheFirstReadAfterLogin();
    void coreEndsWhileTheWorldSessionStarts();
    void worldRunOverOnlyAfterQueuedStarts();
    void quickStopsLeaveTheLogClean();
    void openOutlivedByItsSessionIsNoError();

private:
    std::unique_ptr<ProgramCore> m_program;
    std::unique_ptr<FakeGameServers> m_servers;
};

void TestGameSession::initTestCase()
{
    m_program = std::make_unique<ProgramCore>();
    QVERIFY(m_program->isValid());
}

void TestGameSession::cleanupTestCase()
{
    // Nothing of the core may still run once the test case is over.
    m_program.reset();
}

void TestGameSession::init()
{
    m_servers = std::make_unique<FakeGameServers>();
    m_servers->setUpStandardWorld();
    QVERIFY(m_servers->listen());
}

void TestGameSession::cleanup()
{
    m_servers.reset();
}

void TestGameSession::roadToAChatLine_data()
{
    QTest::addColumn<Expansion::Addon>("build");
    QTest::newRow("8606") << Expansion::BC;
    QTest::newRow("12340") << Expansion::WOTLK;
}

void TestGameSession::roadToAChatLine()
{
    QFETCH(Expansion::Addon, build);
    LogSpy logs;
    const uint threadsBefore = QDir(QStringLiteral("/proc/self/task")).count();
    GameSessionRun run(m_servers.get());
    run.start(build);

    QVERIFY(run.waitForRealms());
    run.chooseRealm(0);
    QVERIFY(run.waitForCharacters());
    const QList<QPointer<QObject>> handlers = run.worldHandlers();
    QCOMPARE(handlers.size(), 6);
    QCOMPARE(qobject_cast<HandlerOrNotifier *>(handlers.at(0))->expansion(), build);
    QVERIFY(qobject_cast<WorldChatHandler *>(handlers.at(3)));
    run.chooseCharacter(0);
    QVERIFY(run.waitForWorld());
    QVERIFY(run.lines().contains(QStringLiteral("in-world: Tester")));

    // The game data follows the world session.
    QTRY_VERIFY(!DbcConnection::publishedPath().isEmpty());
    QVERIFY(DbcConnection::publishedPath().startsWith(tempDirPath()));
    QVERIFY(DbcConnection::publishedPath().endsWith(QString::number(build)
                                                    + QStringLiteral("_en_US.db")));
    QCOMPARE(currentDbcExpansion.load(), int(build));

    run.enableChatBroadcast();
    QVERIFY(run.waitForChannels(1));
    run.sendChat(WorldChatHandler::Say, QStringLiteral("hello"));
    // The echo comes from a player whose name the client must ask the server for.
    QVERIFY(run.waitForLine(QStringLiteral("chat: Say Echo: hello")));
    QVERIFY(!m_servers->world().receivedPackets(CMSG_NAME_QUERY).isEmpty());

    DestructionWatch destroyed;
    destroyed.watch(handlers);
    destroyed.watch(run.realmHandlers());
    run.stop();
    QVERIFY(run.waitUntilInactive());
    QVERIFY(logs.contains(QStringLiteral("default"),
                          QStringLiteral("GameSessionBackend session active: false")));

    // The start and the end of the runs in the order every frontend relies on.
    QCOMPARE(run.gameLog.events(),
             (QStringList{"activated", "active true", "handlers 0", "deactivated",
                          "read active true", "active false"}));
    QCOMPARE(run.worldLog.events().mid(0, 3),
             (QStringList{"handlers 6", "activated", "active true"}));
    // The world run's end is what ends the game session: the last the world's frontend hears of
    // it may come after the game's own end.
    QTRY_COMPARE(run.worldLog.events().mid(3),
                 (QStringList{"handlers 0", "deactivated", "read active true", "active false"}));
    QTRY_COMPARE(destroyed.count(), 6);
    QVERIFY(destroyed.allInOwnThread());
    QTRY_VERIFY(DbcConnection::publishedPath().isEmpty());
    // Nothing left behind but the threads that were there before.
    QTRY_COMPARE(QDir(QStringLiteral("/proc/self/task")).count(), threadsBefore);
}

void TestGameSession::failuresEndInactive_data()
{
    QTest::addColumn<QString>("failure");
    QTest::addColumn<Expansion::Addon>("build");
    QTest::newRow("realm password") << QStringLiteral("password") << Expansion::WOTLK;
    QTest::newRow("realm refused") << QStringLiteral("realm refused") << Expansion::BC;
    QTest::newRow("empty realm list") << QStringLiteral("no realms") << Expansion::WOTLK;
    QTest::newRow("world code 21") << QStringLiteral("world code") << Expansion::BC;
    // An account the world server does not know is refused before its cipher is on.
    QTest::newRow("world code 21 in clear 8606")
        << QStringLiteral("unknown account") << Expansion::BC;
    QTest::newRow("world code 21 in clear 12340")
        << QStringLiteral("unknown account") << Expansion::WOTLK;
    QTest::newRow("world code 28") << QStringLiteral("world banned") << Expansion::WOTLK;
    QTest::newRow("no characters") << QStringLiteral("no characters") << Expansion::BC;
    QTest::newRow("world refused") << QStringLiteral("world refused") << Expansion::WOTLK;
    QTest::newRow("closed in the world") << QStringLiteral("closed") << Expansion::BC;
    QTest::newRow("closed in the world 12340") << QStringLiteral("closed") << Expansion::WOTLK;
}

void TestGameSession::failuresEndInactive()
{
    QFETCH(QString, failure);
    QFETCH(Expansion::Addon, build);
    LogSpy logs;
    const uint threadsBefore = QDir(QStringLiteral("/proc/self/task")).count();
    GameSessionRun run(m_servers.get());
    QString account = QStringLiteral("test");
    QString password = QStringLiteral("test");
    if (failure == QLatin1String("password"))
        password = QStringLiteral("nope");
    else if (failure == QLatin1String("realm refused"))
        m_servers->realm().stopListening();
    else if (failure == QLatin1String("no realms"))
        m_servers->realm().setRealms({});
    else if (failure == QLatin1String("world code"))
        m_servers->world().setAuthResponse(21);
    else if (failure == QLatin1String("world banned"))
        m_servers->world().setAuthResponse(28);
    else if (failure == QLatin1String("unknown account"))
        QObject::disconnect(&m_servers->realm(), &FakeRealmServer::sessionKeyCreated, nullptr,
                            nullptr);
    else if (failure == QLatin1String("no characters"))
        account = QStringLiteral("alice");
    if (failure == QLatin1String("no characters"))
        password = QStringLiteral("alice");
    else if (failure == QLatin1String("world refused"))
        m_servers->world().stopListening();
    run.start(build, account, password);

    const bool reachesRealms = failure != QLatin1String("password")
        && failure != QLatin1String("realm refused") && failure != QLatin1String("no realms");
    if (reachesRealms) {
        QVERIFY(run.waitForRealms());
        run.chooseRealm(0);
    }
    if (failure == QLatin1String("closed")) {
        QVERIFY(run.waitForCharacters());
        run.chooseCharacter(1);
        QVERIFY(run.waitForWorld());
        m_servers->world().abortClient();
    }
    QVERIFY(run.waitUntilInactive());
    QVERIFY(logs.contains(QStringLiteral("default"),
                          QStringLiteral("GameSessionBackend session active: false")));
    // A server that refuses, whether in clear or not, is understood, never taken for one that
    // speaks another build.
    QVERIFY(!logs.contains(QStringLiteral("world_sockets"),
                           QStringLiteral("first enciphered header reads as opcode")));
    if (failure == QLatin1String("unknown account")) {
        QVERIFY(m_servers->world().events().contains(
            QStringLiteral("world-auth: failed TEST code 21 (in clear)")));
    }
    QCOMPARE(run.gameLog.count(QStringLiteral("active false")), 1);
    QTRY_VERIFY(run.world.handlers().isEmpty());
    QTRY_VERIFY(run.realm.handlers().isEmpty());
    if (failure == QLatin1String("no realms"))
        QVERIFY(run.lines().contains(QStringLiteral("no realms")));
    if (failure == QLatin1String("no characters"))
        QTRY_VERIFY(run.lines().contains(QStringLiteral("no characters")));
    const bool broken =
        failure.contains(QLatin1String("refused")) || failure == QLatin1String("closed");
    // A refused connection may end the run before its error's relay has reached this thread.
    if (broken)
        QTRY_VERIFY(run.gameLog.count(QStringLiteral("broken")) > 0);
    else
        QCOMPARE(run.gameLog.count(QStringLiteral("broken")), 0);
    // However it failed, the run leaves no thread of its own behind.
    QTRY_COMPARE(QDir(QStringLiteral("/proc/self/task")).count(), threadsBefore);
}

void TestGameSession::unreadableWorldServerSaysWhy_data()
{
    QTest::addColumn<Expansion::Addon>("build");
    QTest::addColumn<QString>("server");
    QTest::addColumn<QString>("error");
    QTest::addColumn<QString>("logged");
    const QString seeds =
        QStringLiteral("World server unreadable: check the build and [Protocol] seeds");
    QTest::newRow("other seeds 8606")
        << Expansion::BC << QStringLiteral("other seeds") << seeds
        << QStringLiteral("check the game build (8606) and the header seeds, setting "
                          "Protocol/Seed8606 in Tiralo.conf");
    QTest::newRow("other seeds 12340")
        << Expansion::WOTLK << QStringLiteral("other seeds") << seeds
        << QStringLiteral("check the game build (12340) and the header seeds, settings "
                          "Protocol/Seed12340ServerToClient and Protocol/Seed12340ClientToServer "
                          "in Tiralo.conf");
    QTest::newRow("8606 server, 12340 client")
        << Expansion::WOTLK << QStringLiteral("8606 only")
        << QStringLiteral("World server does not speak build 12340: check the game build")
        << QStringLiteral("challenge has 4 bytes, too short for build 12340");
}

void TestGameSession::unreadableWorldServerSaysWhy()
{
    // Answers the client cannot read end the stay at once, with what to check, never as a
    // broken connection after the loss time-out.
    QFETCH(Expansion::Addon, build);
    QFETCH(QString, server);
    QFETCH(QString, error);
    QFETCH(QString, logged);
    if (server == QLatin1String("other seeds")) {
        m_servers->world().setSeeds(FakeSeeds::others());
    } else {
        m_servers->world().setBuild(8606);
    }
    LogSpy logs;
    GameSessionRun run(m_servers.get());
    run.start(build);
    QVERIFY(run.waitForRealms());
    run.chooseRealm(0);
    QVERIFY(run.waitUntilInactive());
    const QString said = QStringLiteral("error ") + error;
    QTRY_VERIFY2(run.gameLog.events().contains(said),
                 qPrintable(run.gameLog.events().join(QStringLiteral(" | "))));
    QCOMPARE(run.worldLog.count(said), 1);
    QCOMPARE(run.gameLog.count(QStringLiteral("broken")), 0);
    bool hinted = false;
    for (const LogSpy::Entry &entry : logs.entries())
        hinted = hinted || (entry.type == QtCriticalMsg && entry.message.contains(logged));
    QVERIFY2(hinted, qPrintable(logged));
    QVERIFY(!logs.contains(QStringLiteral("default"),
                           QStringLiteral("Socket connection lost (timed out)")));
    QVERIFY(run.lines().filter(QStringLiteral("in-world")).isEmpty());
}

void TestGameSession::overlongAccountIsRefusedAfterTheStart()
{
    // The realm handler refuses an account the challenge cannot carry without connecting. Heard
    // in the network thread as it happens: the refusal must come after the game session became
    // active, and end it.
    LogSpy logs;
    GameSessionRun run(m_servers.get());
    auto *game = qobject_cast<GameSessionBackend *>(run.game.backend());
    auto *realm = qobject_cast<RealmSessionBackend *>(run.realm.backend());
    QVERIFY(game && realm);
    QMutex lock;
    QStringList events;
    auto record = [&lock, &events](const QString &event) {
        QMutexLocker locker(&lock);
        events << event;
    };
    // The backends outlive the test (the core holds a game session): the links end with this.
    QObject observer;
    QObject::connect(
        game, &SessionTwin::backendSessionActiveChanged, &observer,
        [record](bool active) {
            record(QStringLiteral("game active ") + (active ? "true" : "false"));
        },
        Qt::DirectConnection);
    SessionTest::onRealmAuthHandler(realm, &observer, [record](RealmAuthHandler *auth) {
        QObject::connect(
            auth, &RealmAuthHandlerNotifier::authFailed, auth,
            [record](AuthResult code) { record("authFailed " + QString::number(code)); },
            Qt::DirectConnection);
    });

    QSignalSpy realmClients(&m_servers->realm(), &FakeServer::clientConnected);
    run.start(Expansion::WOTLK, QString(300, QLatin1Char('a')));
    QVERIFY(run.waitUntilInactive());
    {
        QMutexLocker locker(&lock);
        QCOMPARE(events, (QStringList{"game active true", "authFailed 1", "game active false"}));
    }
    QCOMPARE(realmClients.count(), 0);
    QVERIFY(!logs.contains(QStringLiteral("default"), QStringLiteral("did not become inactive")));
}

void TestGameSession::realmSignInEndedInsideItsStartEndsTheGame()
{
    // A sign-in handler that gives up inside its own start ends the realm session before the
    // game session has become active: the game session must still end.
    GameSessionRun run(m_servers.get());
    auto *realm = qobject_cast<RealmSessionBackend *>(run.realm.backend());
    QVERIFY(realm);
    QObject observer;
    SessionTest::onRealmAuthHandler(realm, &observer, [](RealmAuthHandler *auth) {
        QObject::connect(
            auth, &HandlerOrNotifier::handleStarted, auth, [auth] { auth->stopHandleUnsuccess(); },
            Qt::DirectConnection);
    });
    run.start(Expansion::WOTLK);
    QVERIFY(run.waitUntilInactive());
}

void TestGameSession::backFromTheRealmListStartsNoWorld()
{
    GameSessionRun run(m_servers.get());
    QSignalSpy worldClients(&m_servers->world(), &FakeServer::clientConnected);
    run.start(Expansion::WOTLK);
    QVERIFY(run.waitForRealms());
    run.stop();
    QVERIFY(run.waitUntilInactive());
    QTest::qWait(200);
    QCOMPARE(worldClients.count(), 0);
    QCOMPARE(run.worldLog.count(QStringLiteral("activated")), 0);
}

void TestGameSession::backFromTheCharacterListSendsNoLogin()
{
    GameSessionRun run(m_servers.get());
    run.start(Expansion::BC);
    QVERIFY(run.waitForRealms());
    run.chooseRealm(0);
    QVERIFY(run.waitForCharacters());
    run.stop();
    QVERIFY(run.waitUntilInactive());
    QTest::qWait(200);
    QVERIFY(m_servers->world().receivedPackets(CMSG_PLAYER_LOGIN).isEmpty());
    QVERIFY(!run.lines().contains(QStringLiteral("in-world: Tester")));
}

void TestGameSession::secondSignInStartsAfresh()
{
    QList<QPointer<QObject>> firstHandlers;
    {
        GameSessionRun run(m_servers.get());
        run.start(Expansion::WOTLK);
        QVERIFY(run.waitForRealms());
        run.chooseRealm(0);
        QVERIFY(run.waitForCharacters());
        run.chooseCharacter(0);
        QVERIFY(run.waitForWorld());
        run.enableChatBroadcast();
        run.sendChat(WorldChatHandler::Say, QStringLiteral("first"));
        QVERIFY(run.waitForLine(QStringLiteral("chat: Say Echo: first")));
        QTRY_COMPARE(currentDbcExpansion.load(), int(Expansion::WOTLK));
        firstHandlers = run.worldHandlers();
        run.stop();
        QVERIFY(run.waitUntilInactive());
    }
    // The name learnt in the first run is gone with it: asking again reaches the resolver.
    {
        StandInNameResolver resolver(sharedServerData());
        QCOMPARE(sharedServerData()->playerNameByGuid(FakeGameServers::EchoGuid),
                 StandInNameResolver::defaultName(FakeGameServers::EchoGuid));
        QCOMPARE(resolver.requestCount(FakeGameServers::EchoGuid), 1);
        sharedServerData()->clearCache();
    }

    GameSessionRun run(m_servers.get());
    run.start(Expansion::BC, QStringLiteral("alice"), QStringLiteral("alice"));
    QVERIFY(run.waitForRealms());
    run.chooseRealm(0);
    QVERIFY(run.waitUntilInactive());
    // A whole new run: new handlers from the first position on, signed in with the new build.
    QCOMPARE(run.worldLog.events().mid(0, 3),
             (QStringList{"handlers 6", "activated", "active true"}));
    for (const QPointer<QObject> &old : qAsConst(firstHandlers))
        QVERIFY(old.isNull());
    QCOMPARE(m_servers->world().lastSession().build, 8606);
    // The game data followed the build from the first run's to this one's.
    QTRY_COMPARE(currentDbcExpansion.load(), int(Expansion::BC));
    QVERIFY(run.lines().contains(QStringLiteral("no characters")));
    QCOMPARE(m_servers->world().lastSession().account, QByteArrayLiteral("ALICE"));
}

void TestGameSession::unsupportedBuildStartsNothing()
{
    LogSpy logs;
    GameSessionRun run(m_servers.get());
    QSignalSpy realmClients(&m_servers->realm(), &FakeServer::clientConnected);
    // Written on this frontend first, so that the unsupported value really reaches the shared
    // backend (a write of a frontend's own initial value is no change to push).
    run.game.setExpansion(Expansion::BC);
    run.start(Expansion::UNKNOWN);
    QTRY_VERIFY(logs.contains(QStringLiteral("default"), QStringLiteral("Unsupported build: 0"),
                              QtCriticalMsg));
    QTest::qWait(100);
    QVERIFY(!run.isBackendActive());
    QVERIFY(run.gameLog.events().isEmpty());
    QVERIFY(run.realmLog.events().isEmpty());
    QCOMPARE(realmClients.count(), 0);
}

void TestGameSession::unpreparedGameDataStopsTheSession_data()
{
    QTest::addColumn<bool>("planted");
    QTest::addColumn<QString>("line");
    // A temporary root that is a link: the copy cannot be made.
    QTest::newRow("no copy") << true << QStringLiteral("Can't unzip:");
    // A copy that is no database.
    QTest::newRow("no database") << false << QStringLiteral("Can't open DBC DB:");
}

void TestGameSession::unpreparedGameDataStopsTheSession()
{
    QFETCH(bool, planted);
    QFETCH(QString, line);
    QTemporaryDir elsewhere;
    const QString previousRoot = tempRootPath();
    const QString previousDir = tempDirPath();
    const QLocale previousLocale;
    if (planted) {
        const QString link = m_program->tempPath() + QStringLiteral("/planted");
        QVERIFY(QFile::link(elsewhere.path(), link));
        setTempRootPath(link);
        setTempDirPath(link + QStringLiteral("/1"));
    } else {
        // The fake realm's zone has no locale of its own: the program's locale picks the file.
        NotADatabase::registerResource();
        QLocale::setDefault(QLocale(NotADatabase::locale()));
    }

    LogSpy logs;
    QSignalSpy errors(m_program->core(), &CoreTwin::error);
    GameSessionRun run(m_servers.get());
    run.start(Expansion::WOTLK);
    QVERIFY(run.waitForRealms());
    run.chooseRealm(0);
    QVERIFY(run.waitUntilInactive());
    setTempRootPath(previousRoot);
    setTempDirPath(previousDir);
    QLocale::setDefault(previousLocale);

    QCOMPARE(errors.count(), 1);
    QCOMPARE(errors.at(0).at(0).toString(),
             QStringLiteral("Can't create temp files. Check permissions."));
    QVERIFY(logs.contains(QStringLiteral("default"), line, QtCriticalMsg));
    QVERIFY(DbcConnection::publishedPath().isEmpty());
    QVERIFY(QDir(elsewhere.path()).isEmpty());
}

void TestGameSession::gameDataIsOpenForTheFirstReadAfterLogin()
{
    // The database is opened in the core thread when the world session starts, while the chat
    // handler reads its character's language right after the character is chosen. Here the
    // core thread is certainly late: it is held until the chat handler has tried to read.
    LogSpy logs;
    QSemaphore gate;
    const auto releaseCore = qScopeGuard([&gate] { gate.release(); });
    QMetaObject::invokeMethod(
        m_program->dbcManager(), [&gate] { gate.acquire(); }, Qt::QueuedConnection);
    GameSessionRun run(m_servers.get());
    run.start(Expansion::WOTLK);
    QVERIFY(run.waitForRealms());
    run.chooseRealm(0);
    QVERIFY(run.waitForCharacters());
    run.chooseCharacter(0); // Tester, a human: Common, language 7
    QVERIFY(QTest::qWaitFor(
        [&logs] {
            return logs.contains(QStringLiteral("default"),
                                 QStringLiteral("Waiting for the game data"))
                || logs.contains(QStringLiteral("default"),
                                 QStringLiteral("Can't retrive DBC information"));
        },
        TestWaits::scaled(10000)));
    gate.release();

    QVERIFY(run.waitForWorld());
    run.enableChatBroadcast();
    run.sendChat(WorldChatHandler::Say, QStringLiteral("hello"));
    QVERIFY(m_servers->world().waitForPackets(CMSG_MESSAGECHAT, 1, 10000));
    QCOMPARE(m_servers->world().receivedPackets(CMSG_MESSAGECHAT).at(0).body.mid(4, 4),
             QByteArray::fromHex("07000000"));
    QVERIFY(!logs.contains(QStringLiteral("default"), QStringLiteral("Can't retrive")));
    QVERIFY(!logs.contains(QStringLiteral("handlers"), QStringLiteral("No chat language")));
    run.stop();
    QVERIFY(run.waitUntilInactive());
}

void TestGameSession::coreEndsWhileTheWorldSessionStarts()
{
    // The core thread hosts the database manager; the program ends it whenever it quits, also
    // right after a world session has started and while the network thread is busy. It must
    // neither hang waiting for the network thread nor have the manager deleted under itself.
    LogSpy logs;
    // The test case's core goes first, so that letting this one go ends the core thread.
    m_program.reset();
    auto core = std::make_unique<ProgramCore>();
    QVERIFY(core->isValid());
    QObject *inCore = core->dbcManager();
    GameSessionRun run(m_servers.get());
    auto *worldBackend = qobject_cast<SessionTwin *>(run.world.backend());
    QVERIFY(worldBackend);
    QSemaphore networkHeld;
    QSemaphore releaseNetwork;
    const auto release = qScopeGuard([&releaseNetwork] { releaseNetwork.release(); });
    const auto coreReached = std::make_shared<std::atomic<bool>>(false);
    std::atomic<bool> heldOnce{false};
    QObject context;
    QObject::connect(
        worldBackend, &SessionTwin::sessionActivated, &context,
        [&] {
            if (heldOnce.exchange(true))
                return;
            // Behind the world session's start in the core thread's queue.
            QMetaObject::invokeMethod(
                inCore, [coreReached] { *coreReached = true; }, Qt::QueuedConnection);
            networkHeld.release();
            releaseNetwork.acquire();
        },
        Qt::DirectConnection);
    run.start(Expansion::WOTLK);
    QVERIFY(run.waitForRealms());
    run.chooseRealm(0);
    QVERIFY(networkHeld.tryAcquire(1, TestWaits::scaled(10000)));
    // The manager has heard of the start without waiting for the network thread.
    QTRY_VERIFY(coreReached->load());
    core->end(ProgramCore::NetworkThread::DoNotWait);
    core.reset();
    releaseNetwork.release();
    run.stop();
    QVERIFY(run.waitUntilInactive());
    QVERIFY(!logs.contains(QStringLiteral("default"), QStringLiteral("did not end")));
    QVERIFY(!logs.contains(QStringLiteral("default"), QStringLiteral("did not arrive")));
    m_program = std::make_unique<ProgramCore>();
    QVERIFY(m_program->isValid());
}

void TestGameSession::worldRunOverOnlyAfterQueuedStarts()
{
    // The chat handler and the name resolver work in threads of their own, and their starts go
    // there through their queues at the sign-in's success. The server closes as soon as the
    // characters are asked for: the character list fails, the connection is gone, and nothing
    // runs, while those starts are still on their way. The run is not over until they have been
    // through, or the handlers would start in a session already over, on a socket on its way
    // to deletion.
    GameSessionRun run(m_servers.get());
    auto *worldBackend = qobject_cast<SessionTwin *>(run.world.backend());
    QVERIFY(worldBackend);
    // Shared with the held threads, which may still be waking when a failed check ends the test.
    const auto threadsHeld = std::make_shared<QSemaphore>();
    const auto releaseThreads = std::make_shared<QSemaphore>();
    const auto release = qScopeGuard([releaseThreads] { releaseThreads->release(2); });
    m_servers->world().onOpcode(FakeOpcode::CMSG_AUTH_SESSION, [&](FakeWorldExchange &x) {
        for (QObject *handler : worldBackend->handlers()) {
            if (!qobject_cast<WorldResolveHandler *>(handler)
                && !qobject_cast<WorldChatHandler *>(handler)) {
                continue;
            }
            QMetaObject::invokeMethod(
                handler,
                [threadsHeld, releaseThreads] {
                    threadsHeld->release();
                    releaseThreads->acquire();
                },
                Qt::QueuedConnection);
        }
        x.answerCanned();
    });
    m_servers->world().onOpcode(FakeOpcode::CMSG_CHAR_ENUM,
                                [](FakeWorldExchange &x) { x.reply.close(); });
    LogSpy logs;
    run.start(Expansion::WOTLK);
    QVERIFY(run.waitForRealms());
    run.chooseRealm(0);
    QTRY_VERIFY_WITH_TIMEOUT(threadsHeld->available() == 2, TestWaits::scaled(10000));
    QTRY_VERIFY(
        logs.contains(QStringLiteral("default"), QStringLiteral("WorldSocket335 disconnected")));
    QTRY_VERIFY(logs.contains(QStringLiteral("handlers"),
                              QStringLiteral("WorldCharListHandler335 about to stop")));
    // Behind whatever the session's thread was told up to here.
    QMetaObject::invokeMethod(
        worldBackend, [] {}, Qt::BlockingQueuedConnection);
    QVERIFY2(worldBackend->isSessionActive(), "over while starts are on their way");

    releaseThreads->release(2);
    QVERIFY(run.waitUntilInactive());
    QVERIFY(!worldBackend->isSessionActive());
    // Both started, and before the end.
    int over = -1;
    const QList<LogSpy::Entry> entries = logs.entries();
    for (int i = 0; i < entries.size() && over < 0; ++i) {
        if (entries.at(i).message == QLatin1String("WorldSessionBackend session active: false"))
            over = i;
    }
    QVERIFY(over >= 0);
    for (const QString &handler : {QStringLiteral("WorldResolveHandler335 started"),
                                   QStringLiteral("WorldChatHandler started")}) {
        int started = -1;
        for (int i = 0; i < entries.size() && started < 0; ++i) {
            if (entries.at(i).message.startsWith(handler))
                started = i;
        }
        QVERIFY2(started >= 0 && started < over, qPrintable(handler));
    }
}

void TestGameSession::quickStopsLeaveTheLogClean()
{
    // Runs that end a few milliseconds after the world session starts: stopped at once, or
    // refused by the world server. None of it is an error of the program.
    LogSpy logs;
    for (int i = 0; i < 12; ++i) {
        const bool refused = i % 2 == 1;
        m_servers = std::make_unique<FakeGameServers>();
        m_servers->setUpStandardWorld();
        QVERIFY(m_servers->listen());
        if (refused)
            m_servers->world().stopListening();
        GameSessionRun run(m_servers.get());
        QObject context;
        if (!refused) {
            QObject::connect(&run.world, &SessionTwin::sessionActivated, &context,
                             [&run] { run.stop(); });
        }
        run.start(i % 4 < 2 ? Expansion::WOTLK : Expansion::BC);
        QVERIFY(run.waitForRealms());
        run.chooseRealm(0);
        QVERIFY(run.waitUntilInactive());
        QTRY_VERIFY(run.world.handlers().isEmpty());
    }
    // The refusal itself is reported, once per refused run; nothing else is.
    QStringList complaints;
    int refusals = 0;
    for (const LogSpy::Entry &entry : logs.entries()) {
        if (entry.type != QtWarningMsg && entry.type != QtCriticalMsg && entry.type != QtFatalMsg)
            continue;
        if (entry.message.startsWith(QLatin1String("Socket error: "))
            && entry.message.contains(QLatin1String("ConnectionRefusedError")))
            ++refusals;
        else
            complaints << entry.category + QStringLiteral(": ") + entry.message;
    }
    QVERIFY2(complaints.isEmpty(), qPrintable(complaints.join(QLatin1Char('\n'))));
    QCOMPARE(refusals, 6);
    // Nothing is left open or awaited once the core thread has caught up.
    QMetaObject::invokeMethod(
        m_program->dbcManager(), [] {}, Qt::BlockingQueuedConnection);
    QTRY_VERIFY(DbcConnection::publishedPath().isEmpty());
    QVERIFY(!DbcConnection::isAwaiting());
}

void TestGameSession::openOutlivedByItsSessionIsNoError()
{
    // The core thread comes to the world session's start only after the session has ended, and
    // after the temporary folder has become unusable, as when the program quits and removes it:
    // the open it gives up is no failure to report.
    LogSpy logs;
    QSignalSpy errors(m_program->core(), &CoreTwin::error);
    QObject *inCore = m_program->dbcManager();
    QSemaphore gate;
    const auto releaseCore = qScopeGuard([&gate] { gate.release(); });
    QMetaObject::invokeMethod(
        inCore, [&gate] { gate.acquire(); }, Qt::QueuedConnection);
    m_servers->world().stopListening();
    GameSessionRun run(m_servers.get());
    run.start(Expansion::WOTLK);
    QVERIFY(run.waitForRealms());
    run.chooseRealm(0);
    QVERIFY(run.waitUntilInactive());

    QTemporaryDir elsewhere;
    const QString previousRoot = tempRootPath();
    const QString previousDir = tempDirPath();
    const QString link = m_program->tempPath() + QStringLiteral("/gone");
    QVERIFY(QFile::link(elsewhere.path(), link));
    setTempRootPath(link);
    setTempDirPath(link + QStringLiteral("/1"));
    gate.release();
    // The core thread's reactions, the game session's values from the network thread, and
    // what the core does with them.
    QMetaObject::invokeMethod(
        inCore, [] {}, Qt::BlockingQueuedConnection);
    QMetaObject::invokeMethod(
        run.game.backend(), [] {}, Qt::BlockingQueuedConnection);
    QMetaObject::invokeMethod(
        inCore, [] {}, Qt::BlockingQueuedConnection);
    setTempRootPath(previousRoot);
    setTempDirPath(previousDir);

    QCOMPARE(errors.count(), 0);
    QVERIFY(!logs.contains(QStringLiteral("default"), QStringLiteral("Can't unzip")));
    QVERIFY(!logs.contains(QStringLiteral("default"), QStringLiteral("did not arrive")));
    QVERIFY(DbcConnection::publishedPath().isEmpty());
    QVERIFY(!DbcConnection::isAwaiting());
}

TIRALO_TEST_MAIN(TestGameSession)
#include "tst_gamesession.moc"
