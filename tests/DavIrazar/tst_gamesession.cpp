#include "BaseModelBuilder.h"
#include "CoreStandIn.h"
#include "DbcConnection.h"
#include "GameSessionBackend.h"
#include "Opcode.h"
#include "ProgramLifecycle.h"
#include "RealmAuthHandler.h"
#include "RealmSessionBackend.h"
#include "ServerData.h"
#include "SharedSessionObjects.h"
#include "Utilities/TempFolder.h"
#include "WorldChatHandler.h"
#include "WorldSessionBackend.h"
#include "support/GameSessionRun.h"
#include "support/LogSpy.h"
#include "support/SessionEventLog.h"
#include "support/StandInNameResolver.h"
#include "support/TestEnvironment.h"

#include <QFile>
#include <QHash>
#include <QMutex>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QThread>

#include <memory>

namespace {

constexpr quint16 CMSG_PLAYER_LOGIN = Opcode::CMSG_PLAYER_LOGIN;
constexpr quint16 CMSG_NAME_QUERY = Opcode::CMSG_NAME_QUERY;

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
    void init();
    void cleanup();

    void roadToAChatLine_data();
    void roadToAChatLine();
    void failuresEndInactive_data();
    void failuresEndInactive();
    void overlongAccountIsRefusedAfterTheStart();
    void backFromTheRealmListStartsNoWorld();
    void backFromTheCharacterListSendsNoLogin();
    void secondSignInStartsAfresh();
    void unsupportedBuildStartsNothing();
    void unpreparedGameDataStopsTheSession();

private:
    std::unique_ptr<QTemporaryDir> m_temp;
    std::unique_ptr<CoreStandIn> m_core;
    std::unique_ptr<FakeGameServers> m_servers;
};

void TestGameSession::initTestCase()
{
    ProgramLifecycle::registerTwins();
    m_temp = std::make_unique<QTemporaryDir>();
    QVERIFY(m_temp->isValid());
    TempFolder::setUpPaths(m_temp->path());
    m_core = std::make_unique<CoreStandIn>();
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
    QCOMPARE(run.worldLog.events().mid(3),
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

void TestGameSession::unpreparedGameDataStopsTheSession()
{
    // A temporary root that is a link: the copy cannot be made.
    QTemporaryDir elsewhere;
    const QString previousRoot = tempRootPath();
    const QString previousDir = tempDirPath();
    const QString planted = m_temp->path() + QStringLiteral("/planted");
    QVERIFY(QFile::link(elsewhere.path(), planted));
    setTempRootPath(planted);
    setTempDirPath(planted + QStringLiteral("/1"));

    LogSpy logs;
    QSignalSpy errors(m_core.get(), &CoreStandIn::error);
    GameSessionRun run(m_servers.get());
    run.start(Expansion::WOTLK);
    QVERIFY(run.waitForRealms());
    run.chooseRealm(0);
    QVERIFY(run.waitUntilInactive());
    setTempRootPath(previousRoot);
    setTempDirPath(previousDir);

    QCOMPARE(errors.count(), 1);
    QCOMPARE(errors.at(0).at(0).toString(),
             QStringLiteral("Can't create temp files. Check permissions."));
    QVERIFY(
        logs.contains(QStringLiteral("default"), QStringLiteral("Can't unzip:"), QtCriticalMsg));
    QVERIFY(DbcConnection::publishedPath().isEmpty());
    QVERIFY(QDir(elsewhere.path()).isEmpty());
}

TIRALO_TEST_MAIN(TestGameSession)
#include "tst_gamesession.moc"
