/*
 * Runs world sockets of builds 8606 and 12340 against a FakeWorldServer that listens locally,
 * exchanging real bytes through the event loop. Connected sets the fake to the build and the
 * account's session key, connectAndGreet opens the connection and waits for the auth challenge,
 * and authenticate sends sessionPacket through sendAuthSession and reads the first byte of the
 * auth response. The tests build on that order. They check that the cipher comes on only after the
 * session packet, stays in step across sending threads, and goes off after a disconnect, and that
 * a failed switch or a server that never greets each raises one error.
 */
#include "Opcode.h"
#include "WorldSocket243.h"
#include "WorldSocket335.h"
#include "support/FakeBytes.h"
#include "support/FakeWorldServer.h"
#include "support/LogSpy.h"
#include "support/QueuedSignalSpy.h"
#include "support/TestEnvironment.h"
#include "support/TestWaits.h"

#include <QSignalSpy>
#include <QThread>

#include <memory>

namespace {

const QByteArray kAccount = "TEST";

QByteArray sessionKey()
{
    QByteArray key;
    // Forty bytes; failedCipherSwitchAbortsOnce cuts this to 39 so the cipher switch fails.
    for (int i = 0; i < 40; ++i)
        key += char(0x21 + i * 7);
    return key;
}

// A session packet the fake can parse. The digest is left wrong on purpose: the fake still
// switches its cipher on (the account has a key) and answers 13 enciphered, which is all this
// test needs to see both sides agree on the cipher.
WorldPacket sessionPacket(int build)
{
    WorldPacket packet(Opcode::CMSG_AUTH_SESSION);
    // The account is written as a C string; the fields after it differ by build, the 12340 layout
    // carrying more of them before the 20-byte digest.
    packet << quint32(build) << quint32(0) << kAccount.constData();
    if (build == 12340)
        packet << quint32(0) << quint32(0x01020304) << quint64(0) << quint32(1) << quint64(0);
    else
        packet << quint32(0x01020304);
    packet << QByteArray(20, '\0') << quint32(0);
    return packet;
}

std::unique_ptr<WorldSocket> makeSocket(int build)
{
    if (build == 8606)
        return std::make_unique<WorldSocket243>(ProtocolSeeds());
    return std::make_unique<WorldSocket335>(ProtocolSeeds());
}

// A fake of one build and a client socket connected to it, past the challenge.
struct Connected
{
    FakeWorldServer fake;
    std::unique_ptr<WorldSocket> socket;

    explicit Connected(int build, bool greet = true)
        : socket(makeSocket(build))
    {
        fake.setBuild(build);
        fake.setSessionKey(kAccount, sessionKey());
        // Without greet, the fake's connect handler does nothing, so no challenge is sent;
        // silentServerTimesOut depends on that.
        if (!greet)
            fake.onConnect([](FakeWorldExchange &) {});
        // A fake that cannot listen aborts the whole run through qFatal rather than failing one
        // test.
        if (!fake.listen())
            qFatal("fake world server cannot listen");
    }
    bool connectAndGreet()
    {
        QueuedSignalSpy challenge(socket.get(), &WorldSocket::recvAuthChallenge);
        socket->openConnectionLater(fake.address().toString(), fake.port());
        // True once recvAuthChallenge arrives within the scaled 5 s, false on timeout.
        return challenge.wait(TestWaits::scaled(5000));
    }
    bool authenticate()
    {
        QueuedSignalSpy response(socket.get(), &WorldSocket::recvAuthResponse);
        WorldPacket packet = sessionPacket(fake.build());
        // A false return means the key was refused, so no response is awaited.
        if (!socket->sendAuthSession(&packet, sessionKey()))
            return false;
        if (!response.wait(TestWaits::scaled(5000)))
            return false;
        // The response's first argument is the WorldPacket, and its first byte is the result code.
        WorldPacket answer = response.first().first().value<WorldPacket>();
        quint8 code = 0;
        answer >> code;
        return code == 13; // deciphered correctly: the fake's wrong-digest answer
    }
};

} // namespace

class TestWorldSocketLoopback : public QObject
{
    Q_OBJECT
private slots:
    void builds_data();
    void cipherOnlyThroughAuthSession();
    void cipherOnlyThroughAuthSession_data() { builds_data(); }
    void concurrentSendersKeepOrder();
    void concurrentSendersKeepOrder_data() { builds_data(); }
    void cipherOffAfterDisconnect();
    void cipherOffAfterDisconnect_data() { builds_data(); }
    void silentServerTimesOut();
    void failedCipherSwitchAbortsOnce();
};

void TestWorldSocketLoopback::builds_data()
{
    QTest::addColumn<int>("build");
    QTest::newRow("8606") << 8606;
    QTest::newRow("12340") << 12340;
}

void TestWorldSocketLoopback::cipherOnlyThroughAuthSession()
{
    QFETCH(int, build);
    Connected c(build);
    QVERIFY(c.connectAndGreet());
    // The challenge alone leaves the cipher off.
    QVERIFY(!c.socket->isEncryptionEnabled());
    QVERIFY(c.authenticate());
    QVERIFY(c.socket->isEncryptionEnabled());

    QueuedSignalSpy pongs(c.socket.get(), &WorldSocket::recvPong);
    WorldPacket ping(Opcode::CMSG_PING);
    ping << quint32(77) << quint32(5);
    c.socket->sendPacket(&ping, false);
    QVERIFY(pongs.wait(TestWaits::scaled(5000)));

    const QList<FakeWorldPacket> received = c.fake.receivedPackets();
    // Exactly two packets reached the fake: the session packet in clear and the ping enciphered.
    QCOMPARE(received.size(), 2);
    QCOMPARE(received.at(0).opcode, quint16(Opcode::CMSG_AUTH_SESSION));
    QVERIFY(!received.at(0).enciphered);
    QCOMPARE(received.at(1).opcode, quint16(Opcode::CMSG_PING));
    QVERIFY(received.at(1).enciphered);
    QVERIFY(c.fake.protocolErrors().isEmpty());
}

void TestWorldSocketLoopback::concurrentSendersKeepOrder()
{
    QFETCH(int, build);
    Connected c(build);
    QVERIFY(c.connectAndGreet());
    QVERIFY(c.authenticate());
    QueuedSignalSpy pongs(c.socket.get(), &WorldSocket::recvPong);

    const int threads = 3, perThread = 150;
    WorldSocket *socket = c.socket.get();
    QList<QThread *> senders;
    for (int t = 0; t < threads; ++t) {
        senders.append(QThread::create([socket, t] {
            for (int i = 0; i < perThread; ++i) {
                WorldPacket ping(Opcode::CMSG_PING);
                // The first field packs the thread index into the upper 16 bits and the send index
                // into the lower ones; thread 2, ping 5 gives 0x00020005, and 150 fits in 16 bits.
                ping << quint32((t << 16) | i) << quint32(0);
                socket->sendPacket(&ping, false);
            }
        }));
    }
    for (QThread *sender : senders)
        sender->start();
    for (QThread *sender : senders) {
        // wait returns false if the thread still runs after the scaled timeout.
        QVERIFY(sender->wait(TestWaits::scaled(10000)));
        delete sender;
    }
    QVERIFY(c.fake.waitForPackets(Opcode::CMSG_PING, threads * perThread, 10000));
    QVERIFY(c.fake.protocolErrors().isEmpty());

    // Every header deciphered at the fake; each sender's pings arrive in its own order.
    QVector<int> next(threads, 0);
    // The fake deciphering all 450 headers without a protocol error shows the cipher state
    // advanced in the same order as the bytes went out, despite three writers.
    for (const FakeWorldPacket &packet : c.fake.receivedPackets(Opcode::CMSG_PING)) {
        QVERIFY(packet.enciphered);
        FakeByteReader reader(packet.body);
        const quint32 value = reader.u32();
        const int t = int(value >> 16);
        QVERIFY(t < threads);
        // next[t] counts the pings seen from thread t, so each ping must carry exactly the next
        // index.
        QCOMPARE(int(value & 0xFFFF), next[t]++);
    }
    // Pongs arrive later through the event loop, hence the retrying compare.
    QTRY_COMPARE(pongs.size(), threads * perThread);
}

void TestWorldSocketLoopback::cipherOffAfterDisconnect()
{
    QFETCH(int, build);
    Connected c(build);
    QVERIFY(c.connectAndGreet());
    QVERIFY(c.authenticate());
    QSignalSpy disconnected(c.socket.get(), &WowSocket::disconnected);
    c.fake.disconnectClient();
    QVERIFY(disconnected.wait(TestWaits::scaled(5000)));
    // The cipher may turn off only once the disconnect has been processed, so the check retries.
    QTRY_VERIFY(!c.socket->isEncryptionEnabled());
}

void TestWorldSocketLoopback::silentServerTimesOut()
{
    LogSpy log;
    // With greet false the fake accepts the connection but never sends the challenge.
    Connected c(12340, false);
    c.socket->setConnectionLostInterval(300);
    QSignalSpy connected(c.socket.get(), &WowSocket::connected);
    QSignalSpy errors(c.socket.get(), &WowSocket::error);
    c.socket->openConnectionLater(c.fake.address().toString(), c.fake.port());
    QVERIFY(connected.wait(TestWaits::scaled(5000)));
    // The connection succeeds, and then the silence raises SocketTimeoutError.
    QVERIFY(errors.wait(TestWaits::scaled(5000)));
    QCOMPARE(errors.first().first().value<QAbstractSocket::SocketError>(),
             QAbstractSocket::SocketTimeoutError);
    // Waiting 400 ms more checks that the timeout error is raised once and not repeated.
    QTest::qWait(400);
    QCOMPARE(errors.size(), 1);
}

void TestWorldSocketLoopback::failedCipherSwitchAbortsOnce()
{
    LogSpy log;
    Connected c(8606);
    QVERIFY(c.connectAndGreet());
    QSignalSpy errors(c.socket.get(), &WowSocket::socketError);
    WorldPacket packet = sessionPacket(8606);
    // A key of the wrong length cannot key the cipher: nothing may go out, in clear or not.
    QVERIFY(!c.socket->sendAuthSession(&packet, sessionKey().left(39)));
    // The refusal raises exactly one socketError, and the count stays at one after a further 300
    // ms.
    QTRY_COMPARE(errors.size(), 1);
    QTest::qWait(300);
    QCOMPARE(errors.size(), 1);
    QVERIFY(c.fake.receivedPackets().isEmpty());
    QVERIFY(!c.socket->isEncryptionEnabled());
    // The critical message goes to the default category, not to world_sockets.
    QVERIFY(log.contains(QStringLiteral("default"),
                         QStringLiteral("Can't switch the header cipher on"), QtCriticalMsg));
}

TIRALO_TEST_MAIN(TestWorldSocketLoopback)
#include "tst_worldsocketloopback.moc"
