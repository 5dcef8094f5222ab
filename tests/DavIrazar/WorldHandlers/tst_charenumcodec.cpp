/*
 * Checks the decoding of a character list in two layouts that differ only in the size of the fixed
 * block after each name. Each test builds a packet body by hand: a count byte, then records made
 * by record(). It then calls readCount once and readRecord once per record. The tests check each
 * decoded field and where the read position ends up. When the bytes run short, readRecord must
 * return false, leave the position where it was and leave the record untouched.
 */
#include "CharEnumCodec.h"
#include "WorldPacket.h"
#include "support/TestEnvironment.h"

namespace {

// One record as a server writes it: GUID, name, then the fixed block with race, class and gender
// in its first bytes and the level in byte 8; the other block bytes are filled with 0xEE so a
// misplaced read shows.
QByteArray record(quint64 guid, const QByteArray &name, quint8 race, quint8 classId, quint8 gender,
                  quint8 level, int blockSize)
{
    // The GUID is written little-endian: byte i holds bits 8i to 8i+7, so 0x0102030405060708 goes
    // out as 08 07 06 05 04 03 02 01.
    QByteArray bytes;
    for (int i = 0; i < 8; ++i)
        bytes.append(char((guid >> (8 * i)) & 0xFF));
    // The name is NUL-terminated, so "Arthas" takes 7 bytes; this is the 7 in the position check
    // below.
    bytes.append(name).append('\0');
    QByteArray block(blockSize, char(0xEE));
    block[0] = char(race);
    block[1] = char(classId);
    block[2] = char(gender);
    // Offset 8 must lie inside the block, so blockSize has to be more than 8; both block sizes
    // used here are.
    block[8] = char(level);
    return bytes + block;
}

} // namespace

class TestCharEnumCodec : public QObject
{
    Q_OBJECT
private slots:
    void records_data();
    void records();
    void incompleteRecord_data();
    void incompleteRecord();
};

void TestCharEnumCodec::records_data()
{
    QTest::addColumn<int>("blockSize");
    QTest::newRow("8606") << CharEnumCodec::BlockSize243;
    QTest::newRow("12340") << CharEnumCodec::BlockSize335;
}

void TestCharEnumCodec::records()
{
    QFETCH(int, blockSize);
    WorldPacket packet(quint32(59));
    // The body is a count of 2 and then two records back to back, so no bytes are left once both
    // are read.
    packet.buffer() = QByteArray(1, char(2))
        + record(0x0102030405060708ull, "Arthas", 10, 2, 1, 70, blockSize)
        + record(5, QByteArray("\xD0\x98\xD0\xB3\xD0\xBE\xD1\x80\xD1\x8C"), 5, 9, 0, 80, blockSize);

    // readCount takes one byte, so the first record starts at position 1.
    QCOMPARE(CharEnumCodec::readCount(packet), quint8(2));
    CharEnumCodec::Record first;
    QVERIFY(CharEnumCodec::readRecord(packet, blockSize, first));
    QCOMPARE(first.guid, 0x0102030405060708ull);
    QCOMPARE(first.name, QStringLiteral("Arthas"));
    QCOMPARE(first.race, quint8(10));
    QCOMPARE(first.classId, quint8(2));
    QCOMPARE(first.gender, quint8(1));
    QCOMPARE(first.level, quint8(70));
    // The next record starts right after the block.
    QCOMPARE(packet.pos(), qint64(1 + 8 + 7 + blockSize));

    CharEnumCodec::Record second;
    QVERIFY(CharEnumCodec::readRecord(packet, blockSize, second));
    QCOMPARE(second.guid, quint64(5));
    QCOMPARE(second.name, QString::fromUtf8("\xD0\x98\xD0\xB3\xD0\xBE\xD1\x80\xD1\x8C"));
    QCOMPARE(second.race, quint8(5));
    QCOMPARE(second.classId, quint8(9));
    QCOMPARE(second.gender, quint8(0));
    QCOMPARE(second.level, quint8(80));
    // The second record must end exactly at the end of the buffer, which proves that the first
    // read took no extra bytes.
    QCOMPARE(packet.remaining(), qint64(0));

    // Nothing left: no third record.
    CharEnumCodec::Record third;
    QVERIFY(!CharEnumCodec::readRecord(packet, blockSize, third));
}

void TestCharEnumCodec::incompleteRecord_data()
{
    QTest::addColumn<int>("blockSize");
    QTest::addColumn<int>("cut");
    // These sums are 8 GUID bytes, the 5 letters of "Jaina" and the block, without the name's NUL,
    // so every cut made from them falls inside the block.
    const int full243 = 8 + 5 + CharEnumCodec::BlockSize243;
    const int full335 = 8 + 5 + CharEnumCodec::BlockSize335;
    // A cut of 5 leaves only part of the 8-byte GUID.
    QTest::newRow("8606 inside the GUID") << CharEnumCodec::BlockSize243 << 5;
    QTest::newRow("8606 inside the name") << CharEnumCodec::BlockSize243 << 10;
    QTest::newRow("8606 before the name's NUL") << CharEnumCodec::BlockSize243 << 12;
    QTest::newRow("8606 one block byte short") << CharEnumCodec::BlockSize243 << full243 - 1;
    // A cut of 13 keeps the GUID and all five letters but drops the NUL, so the name never ends.
    QTest::newRow("12340 right after the name") << CharEnumCodec::BlockSize335 << 13;
    QTest::newRow("12340 one block byte short") << CharEnumCodec::BlockSize335 << full335 - 1;
    // A 12340 client reading a build 8606 record runs out of bytes too.
    QTest::newRow("8606 record read as 12340") << CharEnumCodec::BlockSize335 << full243;
}

void TestCharEnumCodec::incompleteRecord()
{
    QFETCH(int, blockSize);
    QFETCH(int, cut);
    const QByteArray whole = record(77, "Jaina", 7, 8, 1, 60, blockSize);
    WorldPacket packet(quint32(59));
    // The count byte says 1, but the record after it is cut, so readCount succeeds and readRecord
    // must fail.
    packet.buffer() = QByteArray(1, char(1)) + whole.left(cut);
    QCOMPARE(CharEnumCodec::readCount(packet), quint8(1));
    CharEnumCodec::Record parsed;
    QVERIFY(!CharEnumCodec::readRecord(packet, blockSize, parsed));
    // Nothing was consumed and nothing made up.
    QCOMPARE(packet.pos(), qint64(1));
    QCOMPARE(parsed.guid, quint64(0));
    QVERIFY(parsed.name.isEmpty());
}

TIRALO_TEST_MAIN(TestCharEnumCodec)
#include "tst_charenumcodec.moc"
