/*
 * Qt Test cases for PacketBuffer, RealmPacket and WorldPacket. They cover string, number and
 * packed-GUID reads and writes, reads past the end, copying, chopping, the big-packet size limit,
 * hex dumps, and packets passed through queued signals. Rows give raw bytes together with the
 * values and read positions expected.
 */
#include "Opcode.h"
#include "RealmPacket.h"
#include "WorldPacket.h"
#include "support/TestEnvironment.h"

class TestPackets : public QObject
{
    Q_OBJECT
private slots:
    void cStrings_data();
    void cStrings();
    void writesHaveExplicitWidths();
    void packedGuid_data();
    void packedGuid();
    void readPastEndIsDetectable();
    void copiesReadFromStart();
    void chop();
    void bigPacket();
    void hexDump_data();
    void hexDump();
    void travelsThroughQueuedSignals();
};

void TestPackets::cStrings_data()
{
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<QStringList>("strings");
    QTest::addColumn<qint64>("endPosition");

    // The NUL alone reads as a null string and moves the position to 1, before the A.
    QTest::newRow("empty then A") << QByteArray("\0A", 2) << QStringList{QString()} << qint64(1);
    QTest::newRow("two strings") << QByteArray("ab\0c\0", 5) << QStringList{"ab", "c"} << qint64(5);
    // An unterminated string reads to the end; a further read at the end gives a null string.
    QTest::newRow("unterminated") << QByteArray("abc") << QStringList{"abc", QString()}
                                  << qint64(3);
    QTest::newRow("utf8") << QByteArray("\xD0\x9F\xD1\x80\xD0\xB8\0", 7)
                          << QStringList{QString::fromUtf8("\xD0\x9F\xD1\x80\xD0\xB8")}
                          << qint64(7);
    QTest::newRow("at end") << QByteArray() << QStringList{QString()} << qint64(0);
}

void TestPackets::cStrings()
{
    QFETCH(QByteArray, bytes);
    QFETCH(QStringList, strings);
    QFETCH(qint64, endPosition);

    PacketBuffer packet(bytes);
    for (const QString &expected : strings) {
        // "junk" shows whether each read overwrites the target.
        QString read = QStringLiteral("junk");
        packet >> read;
        QCOMPARE(read, expected);
        // Null and empty results are told apart.
        QCOMPARE(read.isNull(), expected.isNull());
    }
    QCOMPARE(packet.pos(), endPosition);
}

void TestPackets::writesHaveExplicitWidths()
{
    WorldPacket packet(Opcode::CMSG_MESSAGECHAT);
    // Numbers are written little-endian at their own width. A string literal is written with its
    // NUL, a QByteArray without one, a double in 4 bytes and a bool in 1 byte.
    packet << quint8(1) << quint16(0x0302) << quint32(0x07060504) << quint64(0x0F0E0D0C0B0A0908ull)
           << ""
           << "hi" << QByteArray("raw") << double(1.0) << true;
    const QByteArray expected = QByteArray::fromHex("01"
                                                    "0203"
                                                    "04050607"
                                                    "08090A0B0C0D0E0F"
                                                    "00"
                                                    "686900"
                                                    "726177"
                                                    "0000803F"
                                                    "01");
    QCOMPARE(packet.data(), expected);

    // An account name is written as a C string and its NUL dropped, so the next field follows.
    RealmPacket realm;
    realm << "TEST";
    realm.chop(1);
    realm << quint8(0xAA);
    QCOMPARE(realm.data(), QByteArray("TEST\xAA"));
}

void TestPackets::packedGuid_data()
{
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<quint64>("guid");
    QTest::addColumn<quint16>("count");
    QTest::addColumn<qint64>("consumed");

    // The mask byte has one bit per GUID byte present; 00 reads nothing more, so FF stays unread.
    QTest::newRow("mask 0") << QByteArray::fromHex("00FF") << quint64(0) << quint16(0) << qint64(1);
    // Mask 0x81 has bits 0 and 7 set, so 0x12 fills byte 0 and 0x34 fills byte 7.
    QTest::newRow("mask 81") << QByteArray::fromHex("811234") << quint64(0x3400000000000012ull)
                             << quint16(2) << qint64(3);
    QTest::newRow("mask FF") << QByteArray::fromHex("FF0102030405060708")
                             << quint64(0x0807060504030201ull) << quint16(8) << qint64(9);
    // Mask 07 announces 3 bytes but only 0x12 follows: the return value still counts 3 while the
    // position stops at 2.
    QTest::newRow("truncated") << QByteArray::fromHex("0712") << quint64(0x12) << quint16(3)
                               << qint64(2);
}

void TestPackets::packedGuid()
{
    QFETCH(QByteArray, bytes);
    QFETCH(quint64, guid);
    QFETCH(quint16, count);
    QFETCH(qint64, consumed);

    WorldPacket packet;
    packet << bytes;
    packet.seek(0);
    // Starting from 1 shows that even mask 0 stores a result.
    quint64 read = 1;
    QCOMPARE(packet.readPackedGuid(read), count);
    QCOMPARE(read, guid);
    QCOMPARE(packet.pos(), consumed);
}

void TestPackets::readPastEndIsDetectable()
{
    PacketBuffer packet(QByteArray::fromHex("0102"));
    quint32 value = 0xFFFFFFFF;
    packet >> value;
    // A 4-byte read from 2 bytes gives 0 and sets readPastEnd.
    QCOMPARE(value, 0u);
    QVERIFY(packet.readPastEnd());
    quint8 later = 0xFF;
    packet >> later;
    // Reads after that also give 0.
    QCOMPARE(later, quint8(0));
}

void TestPackets::copiesReadFromStart()
{
    WorldPacket packet(Opcode::SMSG_PONG);
    packet << quint32(42);
    // The size is set apart from the 4 bytes written.
    packet.setSize(6);
    WorldPacket copy(packet);
    // The copy reads from position 0, whatever the original's position.
    QCOMPARE(copy.pos(), qint64(0));
    QCOMPARE(copy.opcode(), quint32(Opcode::SMSG_PONG));
    QCOMPARE(copy.size(), 6u);
    quint32 value = 0;
    copy >> value;
    QCOMPARE(value, 42u);
    // Writing to the copy detaches it; the original keeps its bytes.
    copy << quint8(1);
    QCOMPARE(packet.data().size(), 4);
}

void TestPackets::chop()
{
    PacketBuffer packet;
    packet << quint16(1);
    // Chopping more than is held empties the buffer and puts the position back at 0, so the next
    // write starts at byte 0.
    packet.chop(5);
    QCOMPARE(packet.data().size(), 0);
    QCOMPARE(packet.pos(), qint64(0));
    packet << quint8(7);
    QCOMPARE(packet.data(), QByteArray("\x07"));
}

void TestPackets::bigPacket()
{
    WorldPacket packet;
    // 0x7FFF is the largest size that is not a big packet.
    packet.setSize(0x7FFF);
    QVERIFY(!packet.isBigPacket());
    packet.setSize(0x8000);
    QVERIFY(packet.isBigPacket());
    packet.setSize(0xFFFFFFFFu);
    QVERIFY(packet.isBigPacket());
}

void TestPackets::hexDump_data()
{
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<QStringList>("rows");
    QTest::newRow("empty") << QByteArray() << QStringList{QString()};
    // Each byte prints as two uppercase hex digits and a space, 16 bytes to a row. Rows are joined
    // by newlines with none at the end, and an empty packet adds nothing.
    QTest::newRow("16") << QByteArray::fromHex("000102030405060708090A0B0C0D0E0F")
                        << QStringList{"00 01 02 03 04 05 06 07 08 09 0A 0B 0C 0D 0E 0F "};
    QTest::newRow("17") << QByteArray::fromHex("000102030405060708090A0B0C0D0E0FFF")
                        << QStringList{"00 01 02 03 04 05 06 07 08 09 0A 0B 0C 0D 0E 0F ", "FF "};
    QTest::newRow("32") << QByteArray::fromHex("000102030405060708090A0B0C0D0E0F"
                                               "F0F1F2F3F4F5F6F7F8F9FAFBFCFDFEFF")
                        << QStringList{"00 01 02 03 04 05 06 07 08 09 0A 0B 0C 0D 0E 0F ",
                                       "F0 F1 F2 F3 F4 F5 F6 F7 F8 F9 FA FB FC FD FE FF "};
}

void TestPackets::hexDump()
{
    QFETCH(QByteArray, bytes);
    QFETCH(QStringList, rows);
    PacketBuffer packet(bytes);
    // Appended after what the text holds.
    QString text = QStringLiteral("head\n");
    packet.appendHexDump(&text);
    QCOMPARE(text, QStringLiteral("head\n") + rows.join(QLatin1Char('\n')));
}

// A packet sent through a queued connection arrives as its own copy, readable from the start.
class PacketSender : public QObject
{
    Q_OBJECT
signals:
    // Takes the packet by value, so the queued connection delivers a copy.
    void packet(WorldPacket packet);
};

void TestPackets::travelsThroughQueuedSignals()
{
    PacketSender sender;
    QList<quint32> received;
    connect(
        &sender, &PacketSender::packet, this,
        [&received](WorldPacket packet) {
            quint32 value = 0;
            packet >> value;
            received.append(value);
        },
        Qt::QueuedConnection);
    WorldPacket packet(Opcode::SMSG_PONG);
    packet << quint32(7);
    // The same packet is emitted twice; both reads giving 7 show that the first read did not move
    // the second copy's position.
    emit sender.packet(packet);
    emit sender.packet(packet);
    // QTRY_COMPARE runs the event loop until the queued calls arrive.
    QTRY_COMPARE(received, (QList<quint32>{7, 7}));
}

TIRALO_TEST_MAIN(TestPackets)
#include "tst_packets.moc"
