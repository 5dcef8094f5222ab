#include "RealmPacket.h"
#include "RealmSocket.h"
#include "ThreadedTcpSocket.h"
#include "support/LogSpy.h"
#include "support/QueuedSignalSpy.h"
#include "support/TestEnvironment.h"
#include "support/TestWaits.h"

#include <QDeadlineTimer>
#include <QSignalSpy>
#include <QTcpServer>
#include <QTcpSocket>
#include <QThread>

namespace {

// The far end of a connection, on loopback in the test's thread: accepts one client, records
// what it sends, writes or closes on demand.
class Peer : public QObject
{
public:
    Peer()
    {
        QVERIFY(server.listen(QHostAddress(QStringLiteral("127.0.0.1")), 0));
        connect(&server, &QTcpServer::newConnection, this, [this] {
            client = server.nextPendingConnection();
            connect(client, &QIODevice::readyRead, this, [this] { received += client->readAll(); });
        });
    }
    quint16 port() const { return server.serverPort(); }
    bool waitForClient()
    {
        return QTest::qWaitFor([this] { return client != nullptr; }, TestWaits::scaled(5000));
    }
    void write(const QByteArray &bytes)
    {
        client->write(bytes);
        client->flush();
    }

    QTcpServer server;
    QTcpSocket *client = nullptr;
    QByteArray received;
};

// Ports that nobody listens on: bind one, learn its number, let it go.
quint16 closedPort()
{
    QTcpServer probe;
    probe.listen(QHostAddress(QStringLiteral("127.0.0.1")), 0);
    return probe.serverPort();
}

RealmPacket realmListRequest()
{
    RealmPacket packet;
    packet.setCmd(RealmCmd::CMD_REALM_LIST);
    packet << quint32(0);
    return packet;
}

bool noThreadWarnings(const LogSpy &spy)
{
    for (const LogSpy::Entry &entry : spy.entries()) {
        if (entry.type == QtWarningMsg
            && (entry.message.contains("thread") || entry.message.contains("Timers"))) {
            qWarning("unexpected: %s", qPrintable(entry.message));
            return false;
        }
    }
    return true;
}

} // namespace

class TestTransport : public QObject
{
    Q_OBJECT
private slots:
    void connectSendReceiveAndRemoteClose();
    void refusedGivesExactlyOneError();
    void timeoutAfterExpectReply();
    void noTimeoutWithoutExpectedReply();
    void stalledFrameTimesOut();
    void replyInTimeKeepsConnection();
    void deleteWhileConnected();
    void reopenedConnectionReportsOnlyItsOwnEvents_data();
    void reopenedConnectionReportsOnlyItsOwnEvents();
};

void TestTransport::connectSendReceiveAndRemoteClose()
{
    LogSpy log;
    Peer peer;
    auto *socket = new RealmSocket;
    QSignalSpy connected(socket, &WowSocket::connected);
    QSignalSpy disconnected(socket, &WowSocket::disconnected);
    QSignalSpy errors(socket, &WowSocket::socketError);
    // Emitted in the TCP thread: recorded in this one.
    QueuedSignalSpy lists(socket, &RealmSocket::recvRealmlist);

    socket->openConnectionLater(QStringLiteral("127.0.0.1"), peer.port());
    QVERIFY(connected.wait(TestWaits::scaled(5000)));
    QVERIFY(peer.waitForClient());
    QCOMPARE(socket->tcpState(), QAbstractSocket::ConnectedState);
    // Small requests go out at once, not held back until the previous one is acknowledged.
    ThreadedTcpSocket *tcp = socket->tcpSocket();
    QVariant lowDelay;
    QMetaObject::invokeMethod(
        tcp, [tcp, &lowDelay] { lowDelay = tcp->socketOption(QAbstractSocket::LowDelayOption); },
        Qt::BlockingQueuedConnection);
    QCOMPARE(lowDelay.toInt(), 1);

    RealmPacket request = realmListRequest();
    socket->sendPacket(&request, true);
    QTRY_COMPARE(peer.received, QByteArray::fromHex("1000000000"));
    peer.write(QByteArray::fromHex("100400010203")); // size 4, body cut short
    QTest::qWait(50);
    QCOMPARE(lists.size(), 0);
    peer.write(QByteArray::fromHex("04"));
    QTRY_COMPARE(lists.size(), 1);

    peer.client->disconnectFromHost();
    QVERIFY(disconnected.wait(TestWaits::scaled(5000)));
    QTRY_COMPARE(socket->tcpState(), QAbstractSocket::UnconnectedState);
    // A remote close is a TCP error of its own kind, reported once.
    QTRY_COMPARE(errors.size(), 1);
    QTest::qWait(100);
    QCOMPARE(errors.size(), 1);
    QVERIFY(log.contains(QStringLiteral("default"), QStringLiteral("RealmSocket connected")));
    QVERIFY(log.contains(QStringLiteral("default"), QStringLiteral("RealmSocket disconnected")));
    QVERIFY(log.contains(QStringLiteral("default"), QStringLiteral("RemoteHostClosedError"),
                         QtCriticalMsg));
    delete socket;
    QVERIFY(noThreadWarnings(log));
}

void TestTransport::refusedGivesExactlyOneError()
{
    LogSpy log;
    RealmSocket socket;
    QSignalSpy errors(&socket, &WowSocket::error);
    QSignalSpy socketErrors(&socket, &WowSocket::socketError);
    socket.setConnectionLostInterval(300);
    socket.openConnectionLater(QStringLiteral("127.0.0.1"), closedPort());
    QVERIFY(socketErrors.wait(TestWaits::scaled(5000)));
    QTest::qWait(600); // longer than the loss interval: the stopped timer adds nothing
    QCOMPARE(errors.size(), 1);
    QCOMPARE(errors.first().first().value<QAbstractSocket::SocketError>(),
             QAbstractSocket::ConnectionRefusedError);
    QCOMPARE(socketErrors.size(), 1);
    const QStringList critical = log.messages(QStringLiteral("default"), QtCriticalMsg);
    QCOMPARE(critical.size(), 1);
    QVERIFY(critical.first().startsWith(
        QStringLiteral("Socket error: QAbstractSocket::ConnectionRefusedError")));
}

void TestTransport::timeoutAfterExpectReply()
{
    LogSpy log;
    Peer peer;
    RealmSocket socket;
    socket.setConnectionLostInterval(300);
    QSignalSpy errors(&socket, &WowSocket::error);
    QSignalSpy socketErrors(&socket, &WowSocket::socketError);
    QSignalSpy disconnected(&socket, &WowSocket::disconnected);
    socket.openConnectionLater(QStringLiteral("127.0.0.1"), peer.port());
    QVERIFY(peer.waitForClient());
    RealmPacket request = realmListRequest();
    socket.sendPacket(&request, true);
    QVERIFY(socketErrors.wait(TestWaits::scaled(5000)));
    QCOMPARE(errors.first().first().value<QAbstractSocket::SocketError>(),
             QAbstractSocket::SocketTimeoutError);
    // The time-out aborts the connection; nothing that follows is a second error.
    QTRY_COMPARE(socket.tcpState(), QAbstractSocket::UnconnectedState);
    QTest::qWait(600);
    QCOMPARE(errors.size(), 1);
    QCOMPARE(socketErrors.size(), 1);
    QVERIFY(log.contains(QStringLiteral("default"),
                         QStringLiteral("Socket connection lost (timed out)"), QtWarningMsg));
    QCOMPARE(log.count(QStringLiteral("default"), QStringLiteral("Socket error:"), QtCriticalMsg),
             1);
}

void TestTransport::noTimeoutWithoutExpectedReply()
{
    Peer peer;
    RealmSocket socket;
    socket.setConnectionLostInterval(200);
    QSignalSpy errors(&socket, &WowSocket::error);
    socket.openConnectionLater(QStringLiteral("127.0.0.1"), peer.port());
    QVERIFY(peer.waitForClient());
    // A send that expects a reply followed at once by one that does not: neither write arms it.
    RealmPacket first = realmListRequest();
    RealmPacket second = realmListRequest();
    socket.sendPacket(&first, true);
    socket.sendPacket(&second, false);
    QTRY_COMPARE(peer.received.size(), 10);
    QTest::qWait(700);
    QCOMPARE(errors.size(), 0);
    QCOMPARE(socket.tcpState(), QAbstractSocket::ConnectedState);
}

void TestTransport::stalledFrameTimesOut()
{
    Peer peer;
    RealmSocket socket;
    socket.setConnectionLostInterval(300);
    QSignalSpy errors(&socket, &WowSocket::error);
    socket.openConnectionLater(QStringLiteral("127.0.0.1"), peer.port());
    QVERIFY(peer.waitForClient());
    RealmPacket request = realmListRequest();
    socket.sendPacket(&request, false);
    // Half a realm list, then nothing: the client must not wait for ever.
    peer.write(QByteArray::fromHex("10200001"));
    QVERIFY(errors.wait(TestWaits::scaled(5000)));
    QCOMPARE(errors.first().first().value<QAbstractSocket::SocketError>(),
             QAbstractSocket::SocketTimeoutError);
}

void TestTransport::replyInTimeKeepsConnection()
{
    Peer peer;
    RealmSocket socket;
    socket.setConnectionLostInterval(400);
    QSignalSpy errors(&socket, &WowSocket::error);
    // The list is emitted in the TCP thread: counted here through a queued call, not by a
    // signal spy, which would append to its list in that thread while this one reads it.
    QObject receiver;
    int lists = 0;
    QObject::connect(&socket, &RealmSocket::recvRealmlist, &receiver, [&lists] { ++lists; });
    socket.openConnectionLater(QStringLiteral("127.0.0.1"), peer.port());
    QVERIFY(peer.waitForClient());
    RealmPacket request = realmListRequest();
    socket.sendPacket(&request, true);
    QTRY_COMPARE(peer.received.size(), 5);
    // Pieces that each come within the interval re-arm the timer; the whole wait is longer.
    const QByteArray reply = QByteArray::fromHex("1004000102030405");
    for (int i = 0; i < 4; ++i) {
        QTest::qWait(150);
        peer.write(reply.mid(i * 2, 2));
    }
    QTRY_COMPARE_WITH_TIMEOUT(lists, 1, TestWaits::scaled(2000));
    QTest::qWait(800);
    QCOMPARE(errors.size(), 0);
}

void TestTransport::deleteWhileConnected()
{
    LogSpy log;
    Peer peer;
    auto *socket = new RealmSocket;
    socket->openConnectionLater(QStringLiteral("127.0.0.1"), peer.port());
    QVERIFY(peer.waitForClient());
    QTRY_COMPARE(socket->tcpState(), QAbstractSocket::ConnectedState);
    QSignalSpy peerClosed(peer.client, &QTcpSocket::disconnected);
    // Also a socket deleted right after creation.
    delete new RealmSocket;
    delete socket; // returns once the TCP thread has ended; the connection is closed
    QVERIFY(peerClosed.wait(TestWaits::scaled(5000)));
    QVERIFY(noThreadWarnings(log));
}

void TestTransport::reopenedConnectionReportsOnlyItsOwnEvents_data()
{
    // How the first connection stands when a new one is opened: closed by the peer with its
    // error and end still queued in this thread, closed with both already reported, or open.
    QTest::addColumn<QString>("first");
    QTest::newRow("hung up, not yet reported") << QStringLiteral("pending");
    QTest::newRow("hung up and reported") << QStringLiteral("reported");
    QTest::newRow("still open") << QStringLiteral("open");
}

void TestTransport::reopenedConnectionReportsOnlyItsOwnEvents()
{
    QFETCH(QString, first);
    Peer peer;
    RealmSocket socket;
    QSignalSpy connected(&socket, &WowSocket::connected);
    QSignalSpy disconnected(&socket, &WowSocket::disconnected);
    QSignalSpy errors(&socket, &WowSocket::error);
    socket.openConnectionLater(QStringLiteral("127.0.0.1"), peer.port());
    QVERIFY(connected.wait(TestWaits::scaled(5000)));
    QVERIFY(peer.waitForClient());

    const bool reported = first == QLatin1String("reported");
    if (reported) {
        peer.client->disconnectFromHost();
        QVERIFY(errors.wait(TestWaits::scaled(5000)));
        QTRY_COMPARE(disconnected.size(), 1);
    } else if (first == QLatin1String("pending")) {
        peer.client->disconnectFromHost();
        // Without running this thread's loop: the TCP thread has seen the end and queued its
        // events here, none of which has been delivered yet.
        QDeadlineTimer deadline(TestWaits::scaled(5000));
        while (socket.tcpState() != QAbstractSocket::UnconnectedState && !deadline.hasExpired())
            QThread::msleep(1);
        QCOMPARE(socket.tcpState(), QAbstractSocket::UnconnectedState);
        QCOMPARE(errors.size(), 0);
    }
    QTcpSocket *firstClient = peer.client;
    QSignalSpy firstClosed(firstClient, &QTcpSocket::disconnected);
    peer.client = nullptr;
    socket.openConnectionLater(QStringLiteral("127.0.0.1"), peer.port());
    QVERIFY(connected.wait(TestWaits::scaled(5000)));
    QVERIFY(peer.waitForClient());
    // Whatever the first connection still raised was queued before the new one's connected().
    QCOMPARE(connected.size(), 2);
    QCOMPARE(errors.size(), reported ? 1 : 0);
    QCOMPARE(disconnected.size(), reported ? 1 : 0);
    if (first == QLatin1String("open"))
        QVERIFY(firstClosed.size() == 1 || firstClosed.wait(TestWaits::scaled(5000)));
    QCOMPARE(socket.tcpState(), QAbstractSocket::ConnectedState);

    // The new connection's own end is reported, even after the first one's error.
    peer.client->disconnectFromHost();
    QVERIFY(errors.wait(TestWaits::scaled(5000)));
    QCOMPARE(errors.last().first().value<QAbstractSocket::SocketError>(),
             QAbstractSocket::RemoteHostClosedError);
    QTRY_COMPARE(disconnected.size(), reported ? 2 : 1);
}

TIRALO_TEST_MAIN(TestTransport)
#include "tst_transport.moc"
