/*
 * Runs the full world sequence through the session harness for builds 8606 and 12340: signing in,
 * listing three characters, choosing one, entering the world, staying present with pings and a
 * zone update, resolving another player's name and stopping. A second player is registered on the
 * fake server so the name lookup has someone to find. After stopLater, the test checks that the
 * session ended once, that every handler succeeded, that the client disconnected and that no
 * socket error was logged.
 */
#include "ServerData.h"
#include "SharedSessionObjects.h"
#include "WorldAuthHandler.h"
#include "WorldCharListHandler.h"
#include "WorldCharListHandlerNotifierModel.h"
#include "WorldIngameHandler.h"
#include "WorldResolveHandler.h"
#include "support/ChatTestSupport.h"
#include "support/FakeWorldServer.h"
#include "support/LogSpy.h"
#include "support/TestEnvironment.h"
#include "support/WorldLoginFixture.h"
#include "support/WorldSessionHarness.h"

// The whole world road as the session wires it, per build: sign in, list and choose, enter the
// world, stay present, resolve a name, stop.
class TestWorldLogin : public QObject
{
    Q_OBJECT
private slots:
    void wholeRoad_data();
    void wholeRoad();
};

void TestWorldLogin::wholeRoad_data()
{
    QTest::addColumn<int>("build");
    QTest::newRow("8606") << 8606;
    QTest::newRow("12340") << 12340;
}

void TestWorldLogin::wholeRoad()
{
    QFETCH(int, build);
    using Id = WorldSessionStandIn;
    // Cleared first so the lookup below asks the server, rather than answering from a name cached
    // by an earlier row.
    WorldSessionHarness::clearNameCache();
    FakeWorldServer server;
    QVERIFY(WorldLoginFixture::prepare(server, build));
    FakeCharacter friendly;
    friendly.guid = 0x4242;
    friendly.name = QStringLiteral("Jaina");
    server.addPlayer(friendly);

    WorldSessionStandIn::Settings settings = WorldLoginFixture::settings(build, server);
    // A 100 ms interval lets at least two pings go out within the test's waits.
    settings.pingIntervalMs = 100;
    LogSpy log;
    WorldSessionHarness session(settings);
    QSignalSpy chosen(&session, &WorldSessionHarness::playerChanged);
    QSignalSpy ended(&session, &WorldSessionHarness::sessionDeactivated);
    session.start();
    QVERIFY(session.isActive());

    WorldIngameHandlerNotifier ingameNotifier;
    QSignalSpy inWorld(&ingameNotifier, &WorldIngameHandlerNotifier::loginSuccessfull);
    ingameNotifier.setHandler(session.handler<WorldIngameHandler>(Id::WorldIngameHandlerId));
    WorldCharListHandlerNotifierModel characters;
    characters.setHandler(session.handler<WorldCharListHandler>(Id::WorldCharListHandlerId));
    QTRY_COMPARE(characters.charsModel().size(), 3);
    // Index 2 selects the third character, which the checks below expect to be Tyrande.
    session.handler<WorldCharListHandler>(Id::WorldCharListHandlerId)->chooseCharacterLater(2);

    QTRY_COMPARE(inWorld.size(), 1);
    QCOMPARE(inWorld.first().first().value<Player>().name(), QStringLiteral("Tyrande"));
    QCOMPARE(chosen.size(), 1);
    // Choosing a character changes the session's player exactly once, to the chosen character's
    // guid.
    QCOMPARE(session.player().guid(), 0x0000FFFFFFFFFFFFull);
    // Present: pings answered by pongs, the zone reported.
    QTRY_VERIFY(server.receivedPackets(FakeOpcode::CMSG_PING).size() >= 2);
    QTRY_COMPARE(server.receivedPackets(FakeOpcode::CMSG_ZONEUPDATE).size(), 1);

    // A name, as the chat thread would ask for it.
    QCOMPARE(ChatTestSupport::lookUpName(0x4242), QStringLiteral("Jaina"));

    QVERIFY(server.protocolErrors().isEmpty());
    QVERIFY(session.isActive());
    // A clean stop ends the session once and leaves every handler in HandleSucceeded, unlike a
    // lost connection.
    session.stopLater();
    QTRY_COMPARE(ended.size(), 1);
    for (HandlerOrNotifier *handler : session.handlers())
        QCOMPARE(handler->handleState(), HandlerOrNotifier::HandleSucceeded);
    QTRY_VERIFY(!server.isClientConnected());
    QCOMPARE(server.receivedPackets(FakeOpcode::CMSG_PLAYER_LOGIN).size(), 1);
    QCOMPARE(log.count(QStringLiteral("default"), QStringLiteral("Socket error")), 0);
}

TIRALO_TEST_MAIN(TestWorldLogin)
#include "tst_worldlogin.moc"
