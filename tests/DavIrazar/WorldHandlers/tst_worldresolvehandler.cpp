/*
 * Tests the world resolve handler against a fake world server. Each case signs a harness session
 * in at a chosen build, then asks for names, either through the chat support lookup or by emitting
 * playerNameUnknown on the shared server data. It then checks three things: the CMSG_NAME_QUERY
 * packets the fake received, the name given back and the log lines written. Resolving ties one
 * fake server to one session, and the resolver must be running before any lookup is sent.
 */
#include "ServerData.h"
#include "SharedSessionObjects.h"
#include "WorldAuthHandler.h"
#include "WorldCharListHandler.h"
#include "WorldIngameHandler.h"
#include "WorldResolveHandler.h"
#include "support/ChatTestSupport.h"
#include "support/FakeWorldServer.h"
#include "support/LogSpy.h"
#include "support/QueuedSignalSpy.h"
#include "support/TestEnvironment.h"
#include "support/TestWaits.h"
#include "support/WorldLoginFixture.h"
#include "support/WorldSessionHarness.h"

#include <QThread>

#include <memory>

namespace {

using Id = WorldSessionStandIn;

// A fake character with only guid and name filled in; every other field keeps its default.
FakeCharacter named(quint64 guid, const QString &name)
{
    FakeCharacter player;
    player.guid = guid;
    player.name = name;
    return player;
}

// The session is declared after the server, so it is destroyed first and never outlives the fake
// it talks to.
struct Resolving
{
    FakeWorldServer server;
    std::unique_ptr<WorldSessionHarness> session;

    bool signIn(int build)
    {
        // The name cache is static, so it is cleared here; otherwise a name learned in an earlier
        // case would answer from cache and no query would be sent.
        WorldSessionHarness::clearNameCache();
        if (!WorldLoginFixture::prepare(server, build))
            return false;
        session = std::make_unique<WorldSessionHarness>(WorldLoginFixture::settings(build, server));
        session->start();
        // Returns false when the resolver has not started within the scaled wait, so the QVERIFY
        // around each signIn fails instead of a case running against a stopped handler.
        return QTest::qWaitFor([&] { return resolver()->isHandlerRunning(); },
                               TestWaits::scaled(5000));
    }
    WorldResolveHandler *resolver() const
    {
        return session->handler<WorldResolveHandler>(Id::WorldResolveHandlerId);
    }
};

} // namespace

class TestWorldResolveHandler : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase();
    void placeInTheSession();
    void resolveNames_data();
    void resolveNames();
    void unsolicitedReply();
    void silentServer();
    void guidZero();
    void notRunningSendsNothing();
};

void TestWorldResolveHandler::initTestCase()
{
    // Started once for every case; each harness session relies on it.
    WorldSessionHarness::startNetworkThread();
}

void TestWorldResolveHandler::placeInTheSession()
{
    Resolving world;
    QVERIFY(world.signIn(12340));
    // Created third with id 6, past the end of the list: it goes last, after the in-game
    // handler inserted at 2.
    const QList<HandlerOrNotifier *> handlers = world.session->handlers();
    QCOMPARE(handlers.size(), 4);
    QVERIFY(qobject_cast<WorldAuthHandler *>(handlers[0]));
    QVERIFY(qobject_cast<WorldCharListHandler *>(handlers[1]));
    QVERIFY(qobject_cast<WorldIngameHandler *>(handlers[2]));
    QCOMPARE(handlers[3], world.resolver());
    // A thread of its own, apart from the network thread.
    QVERIFY(world.resolver()->thread() != networkThread());
    QVERIFY(world.resolver()->thread() != QThread::currentThread());
}

void TestWorldResolveHandler::resolveNames_data()
{
    QTest::addColumn<int>("build");
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("resolved");
    QTest::addColumn<QString>("logged");
    // Each row is added for both builds, named with the build first, as in "8606 2 letters".
    for (int build : {8606, 12340}) {
        const QByteArray b = QByteArray::number(build);
        QTest::addRow("%s 2 letters", b.constData()) << build << "Al"
                                                     << "Al"
                                                     << "";
        QTest::addRow("%s 16 letters", b.constData()) << build << "Abcdefghijklmnop"
                                                      << "Abcdefghijklmnop"
                                                      << "";
        // Sixteen characters but 32 bytes in UTF-8, yet accepted, while 17 ASCII bytes are
        // refused: the bound counts characters, and rows 100 to 112 place it at 2 to 16.
        QTest::addRow("%s 16 Cyrillic letters, 32 bytes", b.constData())
            << build << QString::fromUtf8("Абвгдеёжзийклмно")
            << QString::fromUtf8("Абвгдеёжзийклмно") << "";
        QTest::addRow("%s 1 letter", b.constData()) << build << "A"
                                                    << "?????"
                                                    << "Player name length outside bounds:";
        QTest::addRow("%s 17 letters", b.constData()) << build << "Abcdefghijklmnopq"
                                                      << "?????"
                                                      << "Player name length outside bounds:";
    }
}

void TestWorldResolveHandler::resolveNames()
{
    QFETCH(int, build);
    QFETCH(QString, name);
    QFETCH(QString, resolved);
    QFETCH(QString, logged);
    Resolving world;
    QVERIFY(world.signIn(build));
    // Sent as two little-endian 32-bit halves, low half first: 0x00000042 becomes 42 00 00 00 and
    // 0x00000005 becomes 05 00 00 00, the body compared below.
    const quint64 guid = 0x0000000500000042ull;
    world.server.addPlayer(named(guid, name));
    LogSpy log;
    QCOMPARE(ChatTestSupport::lookUpName(guid), resolved);
    // Exactly one query per lookup, even when the name in the reply is refused.
    QCOMPARE(world.server.nameQueriesFor(guid), 1);
    const FakeWorldPacket query = world.server.receivedPackets(FakeOpcode::CMSG_NAME_QUERY).last();
    QCOMPARE(query.body, QByteArray::fromHex("4200000005000000"));
    if (!logged.isEmpty())
        QVERIFY(log.contains(QStringLiteral("handlers"), logged));
    // Cached: asked once only.
    QCOMPARE(ChatTestSupport::lookUpName(guid), resolved);
    QCOMPARE(world.server.nameQueriesFor(guid), 1);
}

void TestWorldResolveHandler::unsolicitedReply()
{
    for (int build : {8606, 12340}) {
        Resolving world;
        QVERIFY(world.signIn(build));
        const quint64 guid = 0x77;
        // The cache emits in the network thread: recorded in this one.
        QueuedSignalSpy added(sharedServerData(), &ServerData::playerNameAdded);
        world.server.push(FakeWorldPackets::nameQueryResponse(build, named(guid, "Nobodyasked")));
        // Waits until the cache has taken the unasked-for reply, so the lookup after it is
        // answered from cache and no query goes out.
        QTRY_COMPARE(added.size(), 1);
        QCOMPARE(ChatTestSupport::lookUpName(guid), QStringLiteral("Nobodyasked"));
        QCOMPARE(world.server.nameQueriesFor(guid), 0);
    }

    // Build 12340 says when it does not know a guid.
    Resolving world;
    QVERIFY(world.signIn(12340));
    LogSpy log;
    // At this build the server answers an unknown guid, so the lookup ends on that answer. The
    // test requires the critical "not found" line and forbids the timeout message, so the lookup
    // may not have run out its time.
    QCOMPARE(ChatTestSupport::lookUpName(0x99), QStringLiteral("?????"));
    QVERIFY(log.contains(QStringLiteral("handlers"), QStringLiteral("Player name not found:"),
                         QtCriticalMsg));
    QVERIFY(!log.contains(QStringLiteral("default"),
                          QStringLiteral("Resolve player name request aborted by timeout")));
}

void TestWorldResolveHandler::silentServer()
{
    // Build 8606 leaves an unknown guid unanswered: the lookup gives up after about 3 s.
    Resolving world;
    QVERIFY(world.signIn(8606));
    LogSpy log;
    QElapsedTimer clock;
    clock.start();
    QCOMPARE(ChatTestSupport::lookUpName(0x99), QStringLiteral("?????"));
    // A little under 3000 ms, leaving room for timer slack while still proving the lookup waited
    // out its timeout.
    QVERIFY(clock.elapsed() >= 2900);
    QVERIFY(log.contains(QStringLiteral("default"),
                         QStringLiteral("Resolve player name request aborted by timeout")));
    QCOMPARE(world.server.nameQueriesFor(0x99), 1);
}

void TestWorldResolveHandler::guidZero()
{
    Resolving world;
    QVERIFY(world.signIn(12340));
    LogSpy log;
    // Queued to the server data's own thread, so the signal is emitted from there rather than from
    // the test thread.
    QMetaObject::invokeMethod(
        sharedServerData(), [] { emit sharedServerData()->playerNameUnknown(0); },
        Qt::QueuedConnection);
    QTRY_VERIFY(log.contains(QStringLiteral("handlers"),
                             QStringLiteral("requested player guid == 0"), QtCriticalMsg));
    // Guid 0 is refused with a critical log before any packet is built.
    QVERIFY(world.server.receivedPackets(FakeOpcode::CMSG_NAME_QUERY).isEmpty());
}

void TestWorldResolveHandler::notRunningSendsNothing()
{
    Resolving world;
    QVERIFY(world.signIn(12340));
    WorldResolveHandler *resolver = world.resolver();
    // Stopped in the resolver's own thread. A later playerNameUnknown is then logged as "not sent"
    // and reaches the fake as no query.
    WorldSessionHarness::runIn(resolver, [resolver] { resolver->stopHandleSuccess(); });
    LogSpy log;
    QMetaObject::invokeMethod(
        sharedServerData(), [] { emit sharedServerData()->playerNameUnknown(0x55); },
        Qt::QueuedConnection);
    QTRY_VERIFY(log.contains(QStringLiteral("handlers"), QStringLiteral("not sent")));
    QCOMPARE(world.server.nameQueriesFor(0x55), 0);
}

TIRALO_TEST_MAIN(TestWorldResolveHandler)
#include "tst_worldresolvehandler.moc"
