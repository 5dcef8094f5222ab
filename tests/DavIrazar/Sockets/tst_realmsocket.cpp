/*
 * Drives RealmSocket's framing straight through feed(), with no network involved. Byte builders
 * make a challenge with optional flagged tails, a proof, and a realm list prefixed by a
 * little-endian 16-bit length. Delivery records the command and body of each packet that the
 * socket emits through its command signal table. framing checks that whole, byte-by-byte, split
 * and merged reads yield the same frames, and that feed returns true while a frame is unfinished.
 * The remaining tests cover skipped unknown commands, signal order and the outgoing command byte.
 */
#include "RealmSocket.h"
#include "support/LogSpy.h"
#include "support/TestEnvironment.h"

#include <QSignalSpy>

namespace {

// Command 0 and two zero bytes, then 32 bytes (B), 0x01 0x07 (g), 0x20 plus 32 bytes (N), 32 bytes
// (s), 16 more bytes and the flags byte. Bit 0x01 adds 20 bytes, 0x02 adds 12 and 0x04 adds 1. So
// flags 0 give 119 bytes and flags 0x07 give 119 + 33 = 152.
QByteArray challenge(quint8 flags)
{
    QByteArray bytes = QByteArray::fromHex("000000");
    bytes += QByteArray(32, '\x11'); // B
    bytes += QByteArray::fromHex("0107"); // g
    bytes += QByteArray::fromHex("20") + QByteArray(32, '\x22'); // N
    bytes += QByteArray(32, '\x33'); // s
    bytes += QByteArray(16, '\x44');
    bytes += char(flags);
    if (flags & 0x01)
        bytes += QByteArray(20, '\x55');
    if (flags & 0x02)
        bytes += QByteArray(12, '\x66');
    if (flags & 0x04)
        bytes += QByteArray(1, '\x77');
    return bytes;
}

// Command 1, a zero byte and 30 filler bytes: a 32-byte frame.
QByteArray proofSuccess()
{
    return QByteArray::fromHex("0100") + QByteArray(30, '\x5A');
}

// The body is four zero bytes, the entry count, a zero byte, an 18-byte text per entry and 0x10
// 0x00. For 3 entries that is 4 + 2 + 54 + 2 = 62 bytes, so the frame is 10 3E 00 followed by the
// body, 65 bytes in all. The count is a single byte.
QByteArray realmList(int entries)
{
    QByteArray body = QByteArray::fromHex("00000000") + char(entries) + char(0);
    for (int i = 0; i < entries; ++i)
        body += QByteArray("realm entry body ") + char('0' + i);
    body += QByteArray::fromHex("1000");
    QByteArray bytes = QByteArray::fromHex("10");
    // Length low byte first, then high byte.
    bytes += char(body.size() & 0xFF);
    bytes += char(body.size() >> 8);
    return bytes + body;
}

// What reached the handlers: command and body of every packet, in order.
struct Delivery
{
    // Command as int and body without the command byte, in the order the signals fired.
    QList<QPair<int, QByteArray>> packets;
    explicit Delivery(RealmSocket *socket)
    {
        // Connecting to every entry of the table records any command the socket dispatches,
        // whichever signal carries it.
        for (const auto &entry : RealmSocket::cmdSignalTable) {
            // The socket is the context object, so these connections end when the socket does.
            QObject::connect(socket, entry.signal, socket, [this](RealmPacket p) {
                packets.append({p.cmd(), p.data()});
            });
        }
    }
};

} // namespace

class TestRealmSocket : public QObject
{
    Q_OBJECT
private slots:
    void framing_data();
    void framing();
    void unknownCommandIsSkipped();
    void genericSignalComesFirst();
    void clientPacketGetsCommandByte();
};

void TestRealmSocket::framing_data()
{
    QTest::addColumn<QList<QByteArray>>("reads");
    QTest::addColumn<QList<QByteArray>>("frames");
    QTest::addColumn<bool>("incomplete");

    // Five flag sets, including all three tails at once, each fed whole, one byte per feed, and
    // one byte short.
    for (quint8 flags : {0x00, 0x01, 0x02, 0x04, 0x07}) {
        const QByteArray c = challenge(flags);
        QTest::addRow("challenge flags %d whole", flags)
            << QList<QByteArray>{c} << QList<QByteArray>{c} << false;
        QList<QByteArray> bytewise;
        for (char byte : c)
            bytewise.append(QByteArray(1, byte));
        QTest::addRow("challenge flags %d byte by byte", flags)
            << bytewise << QList<QByteArray>{c} << false;
        // One byte short yields no frame, and the last feed reports the frame as incomplete.
        QTest::addRow("challenge flags %d short by one", flags)
            << QList<QByteArray>{c.left(c.size() - 1)} << QList<QByteArray>{} << true;
    }
    // Three bytes whose third byte is 0x04 form a complete frame on their own, with none of the
    // fields above.
    const QByteArray failedChallenge = QByteArray::fromHex("000004");
    QTest::newRow("challenge failure")
        << QList<QByteArray>{failedChallenge} << QList<QByteArray>{failedChallenge} << false;
    // Only the first byte arrives at first; the parser has to wait for the next bytes before it
    // can size the frame.
    QTest::newRow("challenge head split")
        << QList<QByteArray>{QByteArray(1, 0), QByteArray::fromHex("0004")}
        << QList<QByteArray>{failedChallenge} << false;

    const QByteArray proof = proofSuccess();
    const QByteArray list = realmList(3);
    QTest::newRow("proof whole") << QList<QByteArray>{proof} << QList<QByteArray>{proof} << false;
    QTest::newRow("proof split") << QList<QByteArray>{proof.left(7), proof.mid(7)}
                                 << QList<QByteArray>{proof} << false;
    QTest::newRow("proof then realm list merged")
        << QList<QByteArray>{proof + list} << QList<QByteArray>{proof, list} << false;
    QTest::newRow("proof merged with a cut list")
        << QList<QByteArray>{proof + list.left(10), list.mid(10)} << QList<QByteArray>{proof, list}
        << false;
    // Four bytes with a nonzero second byte are expected as one 4-byte frame.
    const QByteArray failedProof = QByteArray::fromHex("01040300");
    QTest::newRow("proof failure with extra bytes")
        << QList<QByteArray>{failedProof} << QList<QByteArray>{failedProof} << false;

    QTest::newRow("realm list in three pieces")
        << QList<QByteArray>{list.left(2), list.mid(2, 20), list.mid(22)} << QList<QByteArray>{list}
        << false;
    // The second list starts in the same read; both frames must come out, in order.
    QTest::newRow("two realm lists merged")
        << QList<QByteArray>{list + realmList(1)} << QList<QByteArray>{list, realmList(1)} << false;
    QTest::newRow("realm list cut")
        << QList<QByteArray>{list.left(list.size() - 1)} << QList<QByteArray>{} << true;
}

void TestRealmSocket::framing()
{
    QFETCH(QList<QByteArray>, reads);
    QFETCH(QList<QByteArray>, frames);
    QFETCH(bool, incomplete);

    // No connection is opened; feed() alone runs the parser.
    RealmSocket socket;
    Delivery delivery(&socket);
    bool stillIncomplete = false;
    // Only the return value of the last feed is compared.
    for (const QByteArray &read : reads)
        stillIncomplete = socket.feed(read);
    QCOMPARE(stillIncomplete, incomplete);
    QCOMPARE(delivery.packets.size(), frames.size());
    for (int i = 0; i < frames.size(); ++i) {
        // The command is read as an unsigned byte, so values above 0x7F are not sign-extended.
        QCOMPARE(delivery.packets.at(i).first, int(quint8(frames.at(i).at(0))));
        QCOMPARE(delivery.packets.at(i).second, frames.at(i).mid(1));
    }
}

void TestRealmSocket::unknownCommandIsSkipped()
{
    LogSpy spy;
    RealmSocket socket;
    Delivery delivery(&socket);
    // 0x30 is not in the table: the three bytes after it are logged as its size and dropped, and
    // feed() does not report the data as incomplete.
    QVERIFY(!socket.feed(QByteArray::fromHex("30AABBCC")));
    QVERIFY(!socket.feed(QByteArray::fromHex("02")));
    QVERIFY(delivery.packets.isEmpty());
    QCOMPARE(spy.messages(QStringLiteral("realm_sockets")),
             (QStringList{"Got not supported command 0x30 (48), size 3. Skip.",
                          "Got not supported command 0x2 (2), size 0. Skip."}));
    // The stream goes on with the next read.
    socket.feed(proofSuccess());
    // After the skips, the next read is framed normally.
    QCOMPARE(delivery.packets.size(), 1);
}

void TestRealmSocket::genericSignalComesFirst()
{
    LogSpy spy;
    RealmSocket socket;
    QStringList order;
    connect(&socket, &RealmSocket::recvRealmPacket, this, [&order] { order << "recvRealmPacket"; });
    connect(&socket, &RealmSocket::recvRealmlist, this, [&order] { order << "recvRealmlist"; });
    // With 0 entries the body is 8 bytes.
    socket.feed(realmList(0));
    QCOMPARE(order, (QStringList{"recvRealmPacket", "recvRealmlist"}));
    const QStringList lines = spy.messages(QStringLiteral("realm_sockets"));
    QCOMPARE(lines.size(), 1);
    QVERIFY(lines.first().startsWith("Got data for cmd CMD_REALM_LIST: 0x10 (16), size "));
    QVERIFY(lines.first().endsWith(", emit recvRealmlist"));
    // One dump in realm_packets for the single received packet.
    QCOMPARE(spy.messages(QStringLiteral("realm_packets")).size(), 1);
    QVERIFY(spy.messages(QStringLiteral("realm_packets"))
                .first()
                .startsWith("SERVER:\nCMD: CMD_REALM_LIST"));
}

void TestRealmSocket::clientPacketGetsCommandByte()
{
    LogSpy spy;
    RealmSocket socket;
    RealmPacket packet;
    packet.setCmd(RealmCmd::CMD_REALM_LIST);
    packet << quint32(0);
    socket.sendPacket(&packet, true);
    // With true, sendPacket writes the command byte into the packet's own data ahead of the four
    // payload bytes, which is also what the dump shows.
    QCOMPARE(packet.data(), QByteArray::fromHex("1000000000"));
    QCOMPARE(spy.messages(QStringLiteral("realm_packets")),
             QStringList{"CLIENT:\nCMD: CMD_REALM_LIST (0x10) (16)\nSIZE: 1 (uint8 cmd) + 4\n"
                         "DUMP: (with header)\n10 00 00 00 00 \n"});
}

TIRALO_TEST_MAIN(TestRealmSocket)
#include "tst_realmsocket.moc"
