/*
 * Unit-tests the world sockets for builds 8606 (WorldSocket243) and 12340 (WorldSocket335) by
 * feeding hand-built server bytes straight into feed(), with no network involved. serverHeader and
 * serverPacket build clear server headers, splitAt cuts a stream into successive reads, and
 * Delivery records every packet that reaches an opcode signal. The cases check reassembly across
 * reads, the dropping of empty and unsupported packets, and the breaking of the stream on
 * impossible sizes. They also check the client header written by sendPacket, the refusal of
 * oversized bodies, and the check put on the first header deciphered after sendAuthSession. Log
 * output is checked by category through LogSpy.
 */
#include "Opcode.h"
#include "WorldSocket243.h"
#include "WorldSocket335.h"
#include "support/FakeHeaderCipher.h"
#include "support/LogSpy.h"
#include "support/TestEnvironment.h"

#include <QSignalSpy>

#include <memory>

namespace {

// A server header in clear: 4 bytes, or 5 (flag 0x80) for a 12340 body above 0x7FFF.
QByteArray serverHeader(quint32 size, quint16 opcode, bool big)
{
    // The size is big-endian and counts the two opcode bytes as well as the body; the opcode
    // follows little-endian. Example: size 6 with opcode 0x1DD gives 00 06 DD 01, and with big,
    // size 0x8002 gives 80 80 02 before the opcode.
    QByteArray header;
    if (big) {
        // Only 7 bits of the top byte fit beside the 0x80 flag, so a big header can carry sizes up
        // to 0x7FFFFF.
        header += char(0x80 | ((size >> 16) & 0x7F));
        header += char((size >> 8) & 0xFF);
        header += char(size & 0xFF);
    } else {
        header += char((size >> 8) & 0xFF);
        header += char(size & 0xFF);
    }
    header += char(opcode & 0xFF);
    header += char(opcode >> 8);
    return header;
}

QByteArray serverPacket(quint16 opcode, const QByteArray &body, bool big = false)
{
    // Adds 2 to the body length because the size field covers the opcode; a 4-byte body gives size
    // 6.
    return serverHeader(quint32(body.size() + 2), opcode, big) + body;
}

std::unique_ptr<WorldSocket> makeSocket(int build)
{
    // Build 8606 selects WorldSocket243; any other build, not only 12340, gets WorldSocket335.
    if (build == 8606)
        return std::make_unique<WorldSocket243>(ProtocolSeeds());
    return std::make_unique<WorldSocket335>(ProtocolSeeds());
}

// Every packet delivered to a handler signal, as opcode and body.
struct Delivery
{
    QList<QPair<quint32, QByteArray>> packets;
    // Connects a lambda to each signal in opcodeSignalTable, with the socket as context, so
    // packets of handled opcodes are appended in emission order and opcodes that reach no signal
    // leave no entry. The lambda holds this, so the Delivery must stay at its address while the
    // socket can emit.
    explicit Delivery(WorldSocket *socket)
    {
        for (const auto &entry : WorldSocket::opcodeSignalTable) {
            QObject::connect(socket, entry.signal, socket, [this](WorldPacket p) {
                packets.append({p.opcode(), p.data()});
            });
        }
    }
};

QList<QByteArray> splitAt(const QByteArray &bytes, const QList<int> &cuts)
{
    // Cuts are absolute offsets in ascending order; n cuts give n+1 pieces, the last running to
    // the end. Example: an 11-byte packet cut at {5, 8} gives pieces of 5, 3 and 3 bytes.
    QList<QByteArray> pieces;
    int from = 0;
    for (int cut : cuts) {
        pieces.append(bytes.mid(from, cut - from));
        from = cut;
    }
    pieces.append(bytes.mid(from));
    return pieces;
}

} // namespace

class TestWorldSocket : public QObject
{
    Q_OBJECT
private slots:
    void streams_data();
    void streams();
    void headerSplitAtEveryPosition_data();
    void headerSplitAtEveryPosition();
    void waitingLinesThenOneDispatch();
    void unsupportedOpcodeIsSilent();
    void sizeBelowTwoBreaksTheStream_data();
    void sizeBelowTwoBreaksTheStream();
    void clientHeader_data();
    void clientHeader();
    void oversizedBodyIsRefused();
    void firstEncipheredHeader_data();
    void firstEncipheredHeader();
};

void TestWorldSocket::streams_data()
{
    QTest::addColumn<int>("build");
    QTest::addColumn<QList<QByteArray>>("reads");
    QTest::addColumn<QList<quint32>>("opcodes");
    QTest::addColumn<QList<int>>("bodySizes");

    // Pong has a 4-byte body and motd a 7-byte one (4 + "hi" + the terminating zero); each row's
    // expected sizes are these body lengths.
    const QByteArray pong = serverPacket(Opcode::SMSG_PONG, QByteArray::fromHex("01000000"));
    const QByteArray motd =
        serverPacket(Opcode::SMSG_MOTD, QByteArray::fromHex("01000000") + "hi" + '\0');
    // A header of size 2 with no body, only the opcode: the rows expect it dropped with neither
    // delivery nor error.
    const QByteArray empty = serverHeader(2, Opcode::SMSG_PONG, false);
    // SMSG_UPDATE_OBJECT reaches no handler signal, so it must be skipped while the packets around
    // it still arrive.
    const QByteArray object = serverPacket(Opcode::SMSG_UPDATE_OBJECT, QByteArray(40, 'x'));
    for (int build : {8606, 12340}) {
        QTest::addRow("%d several in one read", build)
            << build << QList<QByteArray>{pong + motd + pong} << QList<quint32>{477, 829, 477}
            << QList<int>{4, 7, 4};
        QTest::addRow("%d size 2 dropped, next handled", build)
            << build << QList<QByteArray>{empty + pong} << QList<quint32>{477} << QList<int>{4};
        QTest::addRow("%d unsupported between", build)
            << build << QList<QByteArray>{pong + object + motd} << QList<quint32>{477, 829}
            << QList<int>{4, 7};
        // motd is 11 bytes; cuts at 5 and 8 give the header plus one body byte, then two reads of
        // three.
        QTest::addRow("%d body over three reads", build)
            << build << splitAt(motd, {5, 8}) << QList<quint32>{829} << QList<int>{7};
    }
    // 8606 keeps 4-byte headers even for sizes of 0x8000 and above.
    const QByteArray bigBody(0x8000, 'b');
    // Size 0x8002 puts 0x80 in the first header byte; 8606 must still read it as a plain two-byte
    // size.
    QTest::newRow("8606 size 0x8002")
        << 8606 << QList<QByteArray>{serverPacket(Opcode::SMSG_CHAR_ENUM, bigBody)}
        << QList<quint32>{59} << QList<int>{0x8000};
    const QByteArray big = serverPacket(Opcode::SMSG_CHAR_ENUM, bigBody, true);
    QTest::newRow("12340 five-byte header") << 12340 << QList<QByteArray>{big + pong}
                                            << QList<quint32>{59, 477} << QList<int>{0x8000, 4};
    // Cuts at 4 and 5 put the fifth header byte in a read of its own, then the stream up to byte
    // 100, then the rest.
    QTest::newRow("12340 five-byte header, four bytes first")
        << 12340 << splitAt(big + pong, {4, 5, 100}) << QList<quint32>{59, 477}
        << QList<int>{0x8000, 4};
}

void TestWorldSocket::streams()
{
    QFETCH(int, build);
    QFETCH(QList<QByteArray>, reads);
    QFETCH(QList<quint32>, opcodes);
    QFETCH(QList<int>, bodySizes);

    auto socket = makeSocket(build);
    Delivery delivery(socket.get());
    QSignalSpy errors(socket.get(), &WowSocket::socketError);
    bool incomplete = false;
    // Only the last feed's result is kept: after the final read no partial packet may stay
    // pending.
    for (const QByteArray &read : reads)
        incomplete = socket->feed(read);
    QVERIFY(!incomplete);
    QCOMPARE(errors.size(), 0);
    QCOMPARE(delivery.packets.size(), opcodes.size());
    for (int i = 0; i < opcodes.size(); ++i) {
        QCOMPARE(delivery.packets.at(i).first, opcodes.at(i));
        QCOMPARE(delivery.packets.at(i).second.size(), bodySizes.at(i));
    }
}

void TestWorldSocket::headerSplitAtEveryPosition_data()
{
    QTest::addColumn<int>("build");
    QTest::addColumn<bool>("big");
    QTest::addColumn<int>("cut");
    for (int build : {8606, 12340}) {
        for (bool big : {false, true}) {
            if (big && build == 8606)
                continue;
            // Cuts inside the first header, the first body's start, and the second header.
            const int first = big ? 5 + 0x7FFF : 8;
            QList<int> cuts{1, 2, 3, 4, 5, 6, 7};
            for (int extra = 0; extra < 5; ++extra)
                cuts.append(first + extra);
            for (int cut : cuts)
                QTest::addRow("%d %s cut %d", build, big ? "big" : "small", cut)
                    << build << big << cut;
        }
    }
}

void TestWorldSocket::headerSplitAtEveryPosition()
{
    QFETCH(int, build);
    QFETCH(bool, big);
    QFETCH(int, cut);
    auto socket = makeSocket(build);
    Delivery delivery(socket.get());
    // 0x7FFE + 2 is 0x8000 bytes, making size 0x8002 and a five-byte header; the small packet is 4
    // + 4 = 8 bytes.
    const QByteArray body = big ? QByteArray(0x7FFE + 2, 'z') : QByteArray("abcd");
    const QByteArray first = serverPacket(Opcode::SMSG_NOTIFICATION, body, big);
    const QByteArray stream =
        first + serverPacket(Opcode::SMSG_PONG, QByteArray::fromHex("07000000"));
    // feed reports true while a partial packet is held, so it returns false only when the cut
    // falls exactly on the first packet's end.
    QCOMPARE(socket->feed(stream.left(cut)), cut != first.size());
    QVERIFY(!socket->feed(stream.mid(cut)));
    QCOMPARE(delivery.packets.size(), 2);
    QCOMPARE(delivery.packets.at(0).second, body);
    QCOMPARE(delivery.packets.at(1).first, quint32(Opcode::SMSG_PONG));
}

void TestWorldSocket::waitingLinesThenOneDispatch()
{
    LogSpy log;
    auto socket = makeSocket(12340);
    Delivery delivery(socket.get());
    // The body is 10 bytes (4 + "hello" + zero), 14 with the header; cuts at 6 and 9 leave 2 and
    // then 5 body bytes buffered before the last read completes it, matching the two waiting
    // lines.
    const QByteArray motd =
        serverPacket(Opcode::SMSG_MOTD, QByteArray::fromHex("01000000") + "hello" + '\0');
    for (const QByteArray &piece : splitAt(motd, {6, 9}))
        socket->feed(piece);
    QCOMPARE(
        log.messages(QStringLiteral("world_sockets")),
        (QStringList{
            "Incoming opcode SMSG_MOTD : 0x33D (829) packet size 2 bytes, but waiting for 10 "
            "bytes. Still waiting.",
            "Incoming opcode SMSG_MOTD : 0x33D (829) packet size 5 bytes, but waiting for 10 "
            "bytes. Still waiting.",
            "Got data for opcode SMSG_MOTD : 0x33D (829), body size 10 bytes, emit recvMotd"}));
    // The packet dump is written once, on dispatch, not for each waiting read.
    QCOMPARE(log.messages(QStringLiteral("world_packets")).size(), 1);
    QCOMPARE(delivery.packets.size(), 1);
}

void TestWorldSocket::unsupportedOpcodeIsSilent()
{
    LogSpy log;
    auto socket = makeSocket(8606);
    Delivery delivery(socket.get());
    // An unsupported opcode logs only to the silent category, yet its packet is still dumped.
    socket->feed(serverPacket(Opcode::SMSG_UPDATE_OBJECT, QByteArray(3, 'x')));
    QVERIFY(delivery.packets.isEmpty());
    QCOMPARE(
        log.messages(QStringLiteral("world_sockets_silent")),
        QStringList{"Got not supported opcode SMSG_UPDATE_OBJECT : 0xA9 (169), size 3. Skip."});
    QVERIFY(log.messages(QStringLiteral("world_sockets")).isEmpty());
    const QStringList dumps = log.messages(QStringLiteral("world_packets"));
    QCOMPARE(dumps.size(), 1);
    QVERIFY(dumps.first().startsWith("SERVER:\nOPCODE: SMSG_UPDATE_OBJECT (0xA9) (169)"));
}

void TestWorldSocket::sizeBelowTwoBreaksTheStream_data()
{
    QTest::addColumn<int>("build");
    QTest::addColumn<quint32>("size");
    QTest::newRow("8606 size 0") << 8606 << 0u;
    QTest::newRow("8606 size 1") << 8606 << 1u;
    QTest::newRow("12340 size 1") << 12340 << 1u;
}

void TestWorldSocket::sizeBelowTwoBreaksTheStream()
{
    QFETCH(int, build);
    QFETCH(quint32, size);
    LogSpy log;
    auto socket = makeSocket(build);
    Delivery delivery(socket.get());
    QSignalSpy errors(socket.get(), &WowSocket::socketError);
    const QByteArray pong = serverPacket(Opcode::SMSG_PONG, QByteArray::fromHex("01000000"));
    // Sizes 0 and 1 cannot hold even the two opcode bytes; the whole read, including the valid
    // pong behind the bad header, yields one socketError, and feed reports nothing pending.
    QVERIFY(!socket->feed(serverHeader(size, Opcode::SMSG_PONG, false) + pong));
    QCOMPARE(errors.size(), 1);
    QVERIFY(log.contains(QStringLiteral("world_sockets"), QStringLiteral("Broken stream"),
                         QtCriticalMsg));
    // Whatever follows is never read as packets.
    socket->feed(pong);
    QVERIFY(delivery.packets.isEmpty());
    // Later input raises no further error either.
    QCOMPARE(errors.size(), 1);
}

void TestWorldSocket::clientHeader_data()
{
    QTest::addColumn<int>("build");
    QTest::newRow("8606") << 8606;
    QTest::newRow("12340") << 12340;
}

void TestWorldSocket::clientHeader()
{
    QFETCH(int, build);
    LogSpy log;
    auto socket = makeSocket(build);
    WorldPacket packet(Opcode::CMSG_PING);
    packet << quint32(1) << quint32(2);
    socket->sendPacket(&packet, false);
    // sendPacket writes the header into the packet itself: a big-endian size of 12 (four opcode
    // bytes plus the 8-byte body), then the opcode as four little-endian bytes, the same for both
    // builds.
    QCOMPARE(packet.data(),
             QByteArray::fromHex("000CDC010000"
                                 "01000000"
                                 "02000000"));
    // size() is 12, equal to the header's size field, while data() holds 14 bytes.
    QCOMPARE(packet.size(), 12u);
    const QStringList dumps = log.messages(QStringLiteral("world_packets"));
    QCOMPARE(dumps.size(), 1);
    QVERIFY(dumps.first().startsWith(
        "CLIENT:\nOPCODE: CMSG_PING (0x1DC) (476)\n"
        "SIZE: 2 (uint16 size) + 2 (uint16 opcode) + 2 (uint16 nil) + 8\nDUMP: (with header)\n"
        "00 0C DC 01 00 00 01 00 00 00 02 00 00 00 \n"));
}

void TestWorldSocket::oversizedBodyIsRefused()
{
    LogSpy log;
    WorldSocket243 socket{ProtocolSeeds()};
    QSignalSpy errors(&socket, &WowSocket::socketError);
    WorldPacket packet(Opcode::CMSG_MESSAGECHAT);
    // With the four opcode bytes the size reaches at least 0x10000, beyond the 0xFFFF that a
    // two-byte size field can carry.
    packet << QByteArray(0xFFFC, 'x');
    socket.sendPacket(&packet, false);
    QCOMPARE(errors.size(), 1);
    QVERIFY(
        log.contains(QStringLiteral("world_sockets"), QStringLiteral("too long"), QtCriticalMsg));
}

void TestWorldSocket::firstEncipheredHeader_data()
{
    QTest::addColumn<int>("build");
    QTest::addColumn<quint16>("opcode");
    QTest::addColumn<int>("bodyLength");
    QTest::addColumn<bool>("readable");
    for (int build : {8606, 12340}) {
        // The readable rows accept SMSG_AUTH_RESPONSE with 1 to 64 body bytes; 65 bytes or more,
        // any other opcode, or an opcode no build knows must be refused.
        QTest::addRow("%d refusal", build)
            << build << quint16(Opcode::SMSG_AUTH_RESPONSE) << 1 << true;
        QTest::addRow("%d success", build)
            << build << quint16(Opcode::SMSG_AUTH_RESPONSE) << 11 << true;
        QTest::addRow("%d place in the queue", build)
            << build << quint16(Opcode::SMSG_AUTH_RESPONSE) << 16 << true;
        QTest::addRow("%d longest answer", build)
            << build << quint16(Opcode::SMSG_AUTH_RESPONSE) << 64 << true;
        QTest::addRow("%d answer too long", build)
            << build << quint16(Opcode::SMSG_AUTH_RESPONSE) << 65 << false;
        QTest::addRow("%d answer of 40000 bytes", build)
            << build << quint16(Opcode::SMSG_AUTH_RESPONSE) << 40000 << false;
        QTest::addRow("%d other opcode", build)
            << build << quint16(Opcode::SMSG_PONG) << 4 << false;
        QTest::addRow("%d opcode beyond every build", build)
            << build << quint16(0xBEEF) << 4 << false;
    }
}

void TestWorldSocket::firstEncipheredHeader()
{
    // The server's answer to the session packet is the first header the cipher deciphers: one
    // that cannot be that answer means the two sides do not share the build or the keys, and
    // the stream is given up at once, saying what to check.
    QFETCH(int, build);
    QFETCH(quint16, opcode);
    QFETCH(int, bodyLength);
    QFETCH(bool, readable);
    QByteArray key;
    for (int i = 0; i < 40; ++i)
        key += char(0x30 + i);
    auto socket = makeSocket(build);
    WorldPacket session(Opcode::CMSG_AUTH_SESSION);
    session << quint32(build);
    // Switches the header cipher on with this key; only headers are enciphered, so the rows below
    // encipher the header and leave the body in clear.
    QVERIFY(socket->sendAuthSession(&session, key));
    const auto server =
        FakeHeaderCipher::create(build, key, FakeSeeds::defaults(), FakeHeaderCipher::ServerSide);
    QVERIFY(server);

    LogSpy log;
    Delivery delivery(socket.get());
    QSignalSpy errors(socket.get(), &WowSocket::socketError);
    const QByteArray body(bodyLength, '\x01');
    // Only 12340 uses a five-byte header, and only when the size exceeds 0x7FFF: the 40000-byte
    // row has size 40002.
    const bool big = build == 12340 && bodyLength + 2 > 0x7FFF;
    socket->feed(server->encrypted(serverHeader(quint32(bodyLength + 2), opcode, big)) + body);
    // Only the first header is held to it.
    const QByteArray pong = serverPacket(Opcode::SMSG_PONG, QByteArray::fromHex("01000000"));
    // The pong's four header bytes go through the same server cipher, continuing its state, while
    // its body stays clear.
    socket->feed(server->encrypted(pong.left(4)) + pong.mid(4));
    const bool hinted =
        log.contains(QStringLiteral("world_sockets"),
                     QStringLiteral("first enciphered header reads as opcode"), QtCriticalMsg);
    if (readable) {
        QVERIFY(errors.isEmpty());
        QVERIFY(!hinted);
        QCOMPARE(delivery.packets.size(), 2);
        QCOMPARE(delivery.packets.last().first, quint32(Opcode::SMSG_PONG));
    } else {
        QCOMPARE(errors.size(), 1);
        QVERIFY(hinted);
        QVERIFY(delivery.packets.isEmpty());
    }
}

TIRALO_TEST_MAIN(TestWorldSocket)
#include "tst_worldsocket.moc"
