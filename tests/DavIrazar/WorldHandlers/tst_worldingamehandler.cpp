/*
 * Drives the in-world handler against a fake world server for builds 8606 and 12340: entering the
 * world, ping timing and latency, time-sync answers, server notifications, bodies shorter than
 * expected, stopping and lost connections. The InWorld fixture runs the whole sequence of signing
 * in, listing characters, choosing the first and waiting for the in-world handler to leave its
 * idle state. The clock is the test's own shared atomic, so each test fixes the times the handler
 * reads. Signals emitted in the network thread are caught with notifiers or QueuedSignalSpy, and
 * the handler's state is read inside its own thread through WorldSessionHarness::runIn.
 */
#include "WorldCharListHandler.h"
#include "WorldCharListHandlerNotifierModel.h"
#include "WorldIngameHandler.h"
#include "support/FakeWorldServer.h"
#include "support/LogSpy.h"
#include "support/QueuedSignalSpy.h"
#include "support/TestEnvironment.h"
#include "support/TestWaits.h"
#include "support/WorldLoginFixture.h"
#include "support/WorldSessionHarness.h"

#include <QtEndian>

#include <atomic>
#include <memory>

namespace {

using Id = WorldSessionStandIn;

// Reads the little-endian 32-bit word at offset; the body must hold at least offset + 4 bytes.
quint32 word(const QByteArray &body, int offset)
{
    return qFromLittleEndian<quint32>(body.constData() + offset);
}

// Builds an expected body by concatenating each value as four little-endian bytes, so words({7,
// 37000000}) is eight bytes.
QByteArray words(std::initializer_list<quint32> values)
{
    QByteArray bytes;
    for (quint32 value : values) {
        char le[4];
        qToLittleEndian(value, le);
        bytes.append(le, 4);
    }
    return bytes;
}

// Reads latency() inside the handler's own thread and keeps its bit pattern as unsigned, so a
// negative latency can be compared with the expected two's complement.
quint32 latencyBitsOf(WorldIngameHandler *ingame)
{
    quint32 bits = 0;
    WorldSessionHarness::runIn(ingame, [&] { bits = quint32(ingame->latency()); });
    return bits;
}

// A signed-in session on a fake server of a build, the first character chosen and in the world;
// the clock is the test's, pings every pingMs.
struct InWorld
{
    FakeWorldServer server;
    // Starts at 36000000 ms, 10:00:00.000 on the test's clock; it is shared so the clock lambda
    // keeps it alive while tests store new times from this thread.
    std::shared_ptr<std::atomic<quint32>> clock = std::make_shared<std::atomic<quint32>>(36000000);
    std::unique_ptr<WorldSessionHarness> session;
    WorldIngameHandlerNotifier notifier;

    // Returns false if the fixture cannot be prepared, the three characters do not appear, or the
    // handler stays idle; every wait is scaled through TestWaits.
    bool enter(int build, int pingMs, bool answerPings)
    {
        if (!WorldLoginFixture::prepare(server, build))
            return false;
        // Registers a ping handler that does nothing with the exchange, so the only pongs are the
        // ones the test pushes.
        if (!answerPings)
            server.onOpcode(FakeOpcode::CMSG_PING, [](FakeWorldExchange &) {});
        WorldSessionStandIn::Settings settings = WorldLoginFixture::settings(build, server);
        settings.pingIntervalMs = pingMs;
        // The lambda captures its own copy of the shared pointer and reads the clock atomically,
        // because the handler calls it from the network thread.
        const auto shared = clock;
        settings.clock = [shared] {
            return shared->load();
        };
        session = std::make_unique<WorldSessionHarness>(settings);
        session->start();
        // Connected before a character is chosen, so the first loginSuccessfull cannot be emitted
        // before the spy is listening.
        notifier.setHandler(ingame());
        auto *list = session->handler<WorldCharListHandler>(Id::WorldCharListHandlerId);
        WorldCharListHandlerNotifierModel model;
        model.setHandler(list);
        if (!QTest::qWaitFor([&] { return model.charsModel().size() == 3; },
                             TestWaits::scaled(5000)))
            return false;
        // Choosing only after the list is filled; index 0 is the first of the fixture's
        // characters.
        list->chooseCharacterLater(0);
        return QTest::qWaitFor(
            [&] { return ingame()->handleState() != HandlerOrNotifier::HandleIdle; },
            TestWaits::scaled(5000));
    }
    WorldIngameHandler *ingame() const
    {
        return session->handler<WorldIngameHandler>(Id::WorldIngameHandlerId);
    }
};

} // namespace

class TestWorldIngameHandler : public QObject
{
    Q_OBJECT
private slots:
    void enterWorld_data();
    void enterWorld();
    void pingsAndLatency_data();
    void pingsAndLatency();
    void timeSync();
    void notificationsUnchanged();
    void shortBodies();
    void nothingAfterStop();
    void connectionClosed_data();
    void connectionClosed();
    void defaultPingInterval();
};

void TestWorldIngameHandler::enterWorld_data()
{
    QTest::addColumn<int>("build");
    QTest::newRow("8606") << 8606;
    QTest::newRow("12340") << 12340;
}

void TestWorldIngameHandler::enterWorld()
{
    QFETCH(int, build);
    InWorld world;
    QSignalSpy verified(&world.notifier, &WorldIngameHandlerNotifier::loginSuccessfull);
    QVERIFY(world.enter(build, 0, true));
    // The fake answers the login with the verification, the world states (map 530, zone 3703)
    // and a time-sync request.
    QTRY_COMPARE(verified.size(), 1);
    QCOMPARE(verified.first().first().value<Player>().name(), QStringLiteral("Arthas"));
    QTRY_COMPARE(world.server.receivedPackets(FakeOpcode::CMSG_ZONEUPDATE).size(), 1);
    QCOMPARE(world.server.receivedPackets(FakeOpcode::CMSG_ZONEUPDATE).first().body, words({3703}));
    QTRY_COMPARE(world.server.receivedPackets(FakeOpcode::CMSG_TIME_SYNC_RESP).size(), 1);

    const QList<FakeWorldPacket> logins =
        world.server.receivedPackets(FakeOpcode::CMSG_PLAYER_LOGIN);
    QCOMPARE(logins.size(), 1);
    QCOMPARE(logins.first().body, QByteArray::fromHex("0110000000000000"));
    QVERIFY(world.server.protocolErrors().isEmpty());

    // Every further verification reports the character again.
    world.server.push(FakeWorldPackets::loginVerifyWorld(WorldLoginFixture::characters().first()));
    QTRY_COMPARE(verified.size(), 2);
    QCOMPARE(verified.last().first().value<Player>().guid(), quint64(0x1001));
    // A repeated verification is reported again but does not send a second CMSG_PLAYER_LOGIN.
    QCOMPARE(world.server.receivedPackets(FakeOpcode::CMSG_PLAYER_LOGIN).size(), 1);
}

void TestWorldIngameHandler::pingsAndLatency_data()
{
    QTest::addColumn<quint32>("sentAt");
    QTest::addColumn<quint32>("answeredAt");
    QTest::addColumn<quint32>("latencyBits");
    // 10:00:00.000 and 120 ms later.
    QTest::newRow("120 ms") << 36000000u << 36000120u << 120u;
    // Sent before local midnight, answered after it: negative, sent as its two's complement.
    QTest::newRow("across midnight") << 86399900u << 100u << quint32(-86399800);
}

void TestWorldIngameHandler::pingsAndLatency()
{
    QFETCH(quint32, sentAt);
    QFETCH(quint32, answeredAt);
    QFETCH(quint32, latencyBits);
    InWorld world;
    world.clock->store(sentAt);
    // A short interval through the seam; pongs are pushed by hand.
    QVERIFY(world.enter(12340, 50, false));
    QTRY_VERIFY(!world.server.receivedPackets(FakeOpcode::CMSG_PING).isEmpty());
    const FakeWorldPacket first = world.server.receivedPackets(FakeOpcode::CMSG_PING).first();
    // The first ping carries the clock reading at send time in its first word and the latency in
    // its second.
    QCOMPARE(word(first.body, 0), sentAt);
    QCOMPARE(word(first.body, 4), 0u); // no pong yet

    // The clock is moved before the pong arrives, so the latency is taken at answeredAt.
    world.clock->store(answeredAt);
    world.server.push(FakeWorldPackets::pong(sentAt));
    QTRY_COMPARE(latencyBitsOf(world.ingame()), latencyBits);
    // The next pings carry the new latency, and the clock read when they go out.
    const auto carryingLatency = [&] {
        const QList<FakeWorldPacket> pings = world.server.receivedPackets(FakeOpcode::CMSG_PING);
        for (const FakeWorldPacket &ping : pings) {
            if (word(ping.body, 4) == latencyBits)
                return ping;
        }
        return FakeWorldPacket();
    };
    QTRY_VERIFY(!carryingLatency().body.isEmpty());
    // The clock has stayed at answeredAt since the pong, so any later ping carries that reading.
    QCOMPARE(word(carryingLatency().body, 0), answeredAt);
}

void TestWorldIngameHandler::timeSync()
{
    InWorld world;
    QVERIFY(world.enter(8606, 0, true));
    // The first response answers the request the fake sends during login.
    QTRY_COMPARE(world.server.receivedPackets(FakeOpcode::CMSG_TIME_SYNC_RESP).size(), 1);
    world.server.push(FakeWorldPackets::timeSyncRequest(7));
    QTRY_COMPARE(world.server.receivedPackets(FakeOpcode::CMSG_TIME_SYNC_RESP).size(), 2);
    // Counter 7 at 10:00:00.000: client time 37000000.
    QCOMPARE(world.server.receivedPackets(FakeOpcode::CMSG_TIME_SYNC_RESP).last().body,
             words({7, 37000000}));
    // The client time wraps in 32 bits.
    world.clock->store(0xFFFFFFFFu);
    world.server.push(FakeWorldPackets::timeSyncRequest(8));
    QTRY_COMPARE(world.server.receivedPackets(FakeOpcode::CMSG_TIME_SYNC_RESP).size(), 3);
    // Both expectations match the clock plus 1000000 kept in 32 bits: 36000000 + 1000000 =
    // 37000000, and 0xFFFFFFFF + 1000000 wraps to 999999.
    QCOMPARE(world.server.receivedPackets(FakeOpcode::CMSG_TIME_SYNC_RESP).last().body,
             words({8, 999999}));
}

void TestWorldIngameHandler::notificationsUnchanged()
{
    InWorld world;
    QSignalSpy notes(&world.notifier, &WorldIngameHandlerNotifier::notificationReceived);
    QVERIFY(world.enter(12340, 0, true));
    // Markup, colour codes, ampersands and quotes, and in the next push non-ASCII text, must reach
    // the signal with nothing escaped or recoded.
    const QString text = QStringLiteral("<b>|cffff0000Server</b> & \"restart\" |r in 5 'min'");
    world.server.push(FakeWorldPackets::notification(text));
    world.server.push(FakeWorldPackets::notification(QString::fromUtf8("Перезапуск")));
    QTRY_COMPARE(notes.size(), 2);
    QCOMPARE(notes.at(0).first().toString(), text);
    QCOMPARE(notes.at(1).first().toString(), QString::fromUtf8("Перезапуск"));
}

void TestWorldIngameHandler::shortBodies()
{
    InWorld world;
    QSignalSpy notes(&world.notifier, &WorldIngameHandlerNotifier::notificationReceived);
    QVERIFY(world.enter(12340, 0, true));
    // Waiting for the login's own zone update first means the spy below counts only the update
    // from the short packet.
    QTRY_COMPARE(world.server.receivedPackets(FakeOpcode::CMSG_ZONEUPDATE).size(), 1);
    // Emitted in the network thread: recorded in this one.
    QueuedSignalSpy zones(world.ingame(), &WorldIngameHandler::receivedZoneId);
    QVERIFY(zones.isValid());

    // Each body is shorter than its packet's layout: world states with only the map, a two-byte
    // sync request, a one-byte pong, a notification with no terminator and a one-byte
    // verification.
    world.server.push(FakeWorldPacket(FakeOpcode::SMSG_INIT_WORLD_STATES, words({530})));
    world.server.push(FakeWorldPacket(FakeOpcode::SMSG_TIME_SYNC_REQ, QByteArray(2, '\x01')));
    world.server.push(FakeWorldPacket(FakeOpcode::SMSG_PONG, QByteArray(1, '\x05')));
    world.server.push(FakeWorldPacket(FakeOpcode::SMSG_NOTIFICATION, QByteArray("no end")));
    world.server.push(FakeWorldPacket(FakeOpcode::SMSG_LOGIN_VERIFY_WORLD, QByteArray(1, '\0')));
    QTRY_COMPARE(zones.size(), 1);
    // A world-states packet without its zone word reports zone 0.
    QCOMPARE(zones.first().first().toUInt(), 0u);
    QTRY_COMPARE(notes.size(), 1);
    QCOMPARE(notes.first().first().toString(), QStringLiteral("no end"));
    // A short request is answered with counter 0.
    QTRY_COMPARE(world.server.receivedPackets(FakeOpcode::CMSG_TIME_SYNC_RESP).size(), 2);
    QCOMPARE(word(world.server.receivedPackets(FakeOpcode::CMSG_TIME_SYNC_RESP).last().body, 0),
             0u);
    // None of the short packets stops the handler or ends the session.
    QVERIFY(world.ingame()->isHandlerRunning());
    QVERIFY(world.session->isActive());
}

void TestWorldIngameHandler::nothingAfterStop()
{
    InWorld world;
    QVERIFY(world.enter(8606, 50, true));
    QTRY_VERIFY(!world.server.receivedPackets(FakeOpcode::CMSG_PING).isEmpty());
    WorldIngameHandler *ingame = world.ingame();
    bool timerActive = true;
    // Stopping and checking the timer both run in the handler's thread; if the handler has no
    // QTimer child, timerActive ends up false.
    WorldSessionHarness::runIn(ingame, [&] {
        ingame->stopHandleSuccess();
        timerActive = ingame->findChild<QTimer *>() && ingame->findChild<QTimer *>()->isActive();
    });
    QVERIFY(!timerActive);
    // Whatever was sent before the stop has arrived after this.
    QTest::qWait(200);
    // Counts are taken after the settling wait, so anything later would come from the stopped
    // handler.
    const int pings = world.server.receivedPackets(FakeOpcode::CMSG_PING).size();
    const int answers = world.server.receivedPackets(FakeOpcode::CMSG_TIME_SYNC_RESP).size();
    // A sync request after the stop must go unanswered, just as the ping timer must stay quiet.
    world.server.push(FakeWorldPackets::timeSyncRequest(9));
    // Ten ping intervals without any further packet from the stopped handler.
    QTest::qWait(500);
    QCOMPARE(world.server.receivedPackets(FakeOpcode::CMSG_PING).size(), pings);
    QCOMPARE(world.server.receivedPackets(FakeOpcode::CMSG_TIME_SYNC_RESP).size(), answers);
}

void TestWorldIngameHandler::connectionClosed_data()
{
    QTest::addColumn<int>("build");
    QTest::addColumn<bool>("onLogin");
    QTest::newRow("8606 closed on the login") << 8606 << true;
    QTest::newRow("12340 closed on the login") << 12340 << true;
    QTest::newRow("8606 closed while present") << 8606 << false;
    QTest::newRow("12340 closed while present") << 12340 << false;
}

void TestWorldIngameHandler::connectionClosed()
{
    QFETCH(int, build);
    QFETCH(bool, onLogin);
    InWorld world;
    // Either the server closes the connection in answer to the login packet, or it drops the
    // client after the zone update once the character is in the world.
    if (onLogin) {
        world.server.onOpcode(FakeOpcode::CMSG_PLAYER_LOGIN,
                              [](FakeWorldExchange &x) { x.reply.close(); });
    }
    // Created before entering the world, so the socket error logged during the close is recorded.
    LogSpy log;
    QVERIFY(world.enter(build, 0, true));
    if (!onLogin) {
        QTRY_COMPARE(world.server.receivedPackets(FakeOpcode::CMSG_ZONEUPDATE).size(), 1);
        world.server.disconnectClient();
    }
    QTRY_COMPARE(world.ingame()->handleState(), HandlerOrNotifier::HandleFailed);
    QTRY_VERIFY(!world.session->isActive());
    QVERIFY(
        log.contains(QStringLiteral("default"), QStringLiteral("Socket error:"), QtCriticalMsg));
    // A lost connection leaves every handler of the session stopped, not only the in-world one.
    for (HandlerOrNotifier *handler : world.session->handlers())
        QVERIFY(!handler->isHandlerRunning());
}

void TestWorldIngameHandler::defaultPingInterval()
{
    // Built without a session, the handler shows its defaults: a repeating 30000 ms ping timer
    // that is not yet started, zero latency and zone 0.
    WorldIngameHandler handler;
    QTimer *timer = handler.findChild<QTimer *>();
    QVERIFY(timer);
    QCOMPARE(timer->interval(), 30000);
    QVERIFY(!timer->isSingleShot());
    QVERIFY(!timer->isActive());
    QCOMPARE(handler.player().guid(), quint64(872634));
    QCOMPARE(handler.latency(), 0);
    QCOMPARE(handler.zoneId(), 0u);
}

TIRALO_TEST_MAIN(TestWorldIngameHandler)
#include "tst_worldingamehandler.moc"
