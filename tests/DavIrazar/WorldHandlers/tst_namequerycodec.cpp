/*
 * Checks NameQueryCodec against fixed byte strings: the query written for a guid, replies read in
 * each of the two layouts, and the character-count bounds on a name. Every test writes into, or
 * reads from, a WorldPacket whose buffer is set directly, so no socket is involved. The hex helper
 * drops the spaces that group bytes in the tables.
 */
#include "NameQueryCodec.h"
#include "WorldPacket.h"
#include "support/TestEnvironment.h"

namespace {

QByteArray hex(const char *text)
{
    return QByteArray::fromHex(QByteArray(text).replace(' ', ""));
}

} // namespace

class TestNameQueryCodec : public QObject
{
    Q_OBJECT
private slots:
    void query();
    void replies_data();
    void replies();
    void nameLengthBounds_data();
    void nameLengthBounds();
};

void TestNameQueryCodec::query()
{
    WorldPacket packet(quint32(80));
    NameQueryCodec::writeQuery(packet, 0x0000123456789ABCull);
    // The guid goes out as eight little-endian bytes, lowest first, and nothing else is written.
    QCOMPARE(packet.data(), hex("BC9A785634120000"));
}

void TestNameQueryCodec::replies_data()
{
    QTest::addColumn<bool>("build335");
    QTest::addColumn<QByteArray>("body");
    QTest::addColumn<quint64>("guid");
    QTest::addColumn<bool>("notFound");
    QTest::addColumn<QString>("name");

    // In this layout the guid is always eight bytes, and the name stops at its NUL; the bytes
    // after it are ignored.
    QTest::newRow("8606") << false << hex("BC9A785634120000 4A61696E6100 0001") // trailing bytes
                          << 0x0000123456789ABCull << false << "Jaina";
    // An empty body gives a zeroed reply with an empty name, not a failure.
    QTest::newRow("8606 empty body") << false << QByteArray() << quint64(0) << false << "";
    // Packed guid: mask 0x05 announces bytes 0 and 2.
    QTest::newRow("12340") << true << hex("05 BC 78 00 4A61696E6100 00010203") << quint64(0x7800BC)
                           << false << "Jaina";
    // Mask 0xFF announces all eight guid bytes, lowest first, and the byte after them is the
    // not-found flag.
    QTest::newRow("12340 full mask")
        << true << hex("FF 0102030405060708 00 417300") << 0x0807060504030201ull << false << "As";
    // The flag set: the bytes after it are not a name.
    QTest::newRow("12340 not found")
        << true << hex("01 2A 01 4A61696E6100") << quint64(42) << true << "";
    // A body that ends right after the guid still yields the guid, with the flag clear and no
    // name.
    QTest::newRow("12340 cut after the guid") << true << hex("01 2A") << quint64(42) << false << "";
    // A name that runs to the end of the body without a NUL is taken up to the last byte.
    QTest::newRow("12340 name without NUL")
        << true << hex("01 2A 00 4A61") << quint64(42) << false << "Ja";
}

void TestNameQueryCodec::replies()
{
    QFETCH(bool, build335);
    QFETCH(QByteArray, body);
    QFETCH(quint64, guid);
    QFETCH(bool, notFound);
    QFETCH(QString, name);
    WorldPacket packet(quint32(81));
    // The body is put straight into the buffer, as if received, before either reader parses it.
    packet.buffer() = body;
    const NameQueryCodec::Reply reply =
        build335 ? NameQueryCodec::readReply335(packet) : NameQueryCodec::readReply243(packet);
    QCOMPARE(reply.guid, guid);
    QCOMPARE(reply.notFound, notFound);
    QCOMPARE(reply.name, name);
}

void TestNameQueryCodec::nameLengthBounds_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<bool>("valid");
    // Valid names run from 2 to 16 characters inclusive; an empty name fails like a one-letter
    // name.
    QTest::newRow("empty") << QString() << false;
    QTest::newRow("1") << QStringLiteral("A") << false;
    QTest::newRow("2") << QStringLiteral("Ab") << true;
    QTest::newRow("16") << QStringLiteral("Abcdefghijklmnop") << true;
    QTest::newRow("17") << QStringLiteral("Abcdefghijklmnopq") << false;
    // Sixteen Cyrillic letters are 32 bytes of UTF-8 but 16 characters.
    QTest::newRow("16 Cyrillic") << QString::fromUtf8("Абвгдеёжзийклмно") << true;
    // Passing at 16 and failing at 17 shows that the bound counts characters, not UTF-8 bytes.
    QTest::newRow("17 Cyrillic") << QString::fromUtf8("Абвгдеёжзийклмноп") << false;
}

void TestNameQueryCodec::nameLengthBounds()
{
    QFETCH(QString, name);
    QFETCH(bool, valid);
    QCOMPARE(NameQueryCodec::isNameLengthValid(name), valid);
}

TIRALO_TEST_MAIN(TestNameQueryCodec)
#include "tst_namequerycodec.moc"
