/*
 * Checks RealmListReader::read against realm-list bodies assembled here byte by byte. entryBytes()
 * writes one entry in the layout the reader expects. listBody() puts a header with a 16-bit count
 * before the entries and a trailer after them. Each case checks whether the header was complete,
 * whether the data ran out before the count was reached, and the names of the realms that were
 * read.
 */
#include "RealmListReader.h"
#include "support/TestEnvironment.h"

#include <QDataStream>

namespace {

// Field order matters for the brace lists below: name, address, flags, lock, zone, id, so {"B",
// "h:2", 4} sets flags 4.
struct Entry
{
    QByteArray name;
    QByteArray address;
    quint8 flags = 0;
    quint8 lock = 0;
    quint8 zone = 1;
    quint8 id = 1;
};

QByteArray entryBytes(const Entry &e)
{
    QByteArray bytes;
    QDataStream out(&bytes, QIODevice::WriteOnly);
    // Little-endian order and single precision make multi-byte fields match the wire layout, with
    // the float taking 4 bytes.
    out.setByteOrder(QDataStream::LittleEndian);
    out.setFloatingPointPrecision(QDataStream::SinglePrecision);
    // Each entry opens with a byte of 1, then the lock, then the flags, an order that differs from
    // Entry's.
    out << quint8(1) << e.lock << e.flags;
    // size() + 1 copies the terminating NUL that QByteArray keeps after its data, so the name and
    // address go out NUL-terminated.
    out.writeRawData(e.name.constData(), e.name.size() + 1);
    out.writeRawData(e.address.constData(), e.address.size() + 1);
    out << float(1.5) << quint8(2) << e.zone << e.id;
    // Flags bit 4 adds five bytes: three single bytes and a 16-bit value.
    if (e.flags & 4)
        out << quint8(5) << quint8(1) << quint8(2) << quint16(12340);
    return bytes;
}

QByteArray listBody(quint16 count, const QList<Entry> &entries, const QByteArray &trailer = "\x10")
{
    // Six zero bytes, then the count with its low byte first, so 300 becomes 2C 01.
    QByteArray body = QByteArray::fromHex("000000000000");
    body += char(count & 0xFF);
    body += char(count >> 8);
    for (const Entry &e : entries)
        body += entryBytes(e);
    // The default trailer is one byte after the entries; passing an empty one makes the body end
    // right after the last entry.
    return body + trailer;
}

QStringList names(const RealmListReader::Result &result)
{
    QStringList list;
    for (const auto &realm : result.realms)
        list.append(realm->name);
    return list;
}

} // namespace

// Reading the realm list: entry layout, the extra block of flags 4, and data that ends early.
class TestRealmListReader : public QObject
{
    Q_OBJECT
private slots:
    void fields();
    void shapes_data();
    void shapes();
    void fullCount();
};

void TestRealmListReader::fields()
{
    const RealmListReader::Result result = RealmListReader::read(listBody(
        2, {{"Alpha", "127.0.0.1:8085", 4, 0, 8, 3}, {"Beta", "127.0.0.2:8086", 2, 1, 1, 4}}));
    QVERIFY(result.headerComplete);
    QVERIFY(!result.truncated);
    QCOMPARE(result.count, quint16(2));
    QCOMPARE(int(result.realms.size()), 2);
    const RealmInfo &alpha = *result.realms.at(0);
    QCOMPARE(alpha.name, QStringLiteral("Alpha"));
    QCOMPARE(alpha.host, QStringLiteral("127.0.0.1"));
    QCOMPARE(alpha.port, quint16(8085));
    QCOMPARE(alpha.flags, quint8(4));
    QCOMPARE(alpha.zone, quint32(8));
    QCOMPARE(alpha.id, quint8(3));
    QVERIFY(alpha.isOnline());
    // The entry after the 5 extra bytes of flags 4 starts in the right place.
    const RealmInfo &beta = *result.realms.at(1);
    QCOMPARE(beta.name, QStringLiteral("Beta"));
    QCOMPARE(beta.port, quint16(8086));
    QCOMPARE(beta.lock, quint8(1));
    QCOMPARE(beta.id, quint8(4));
    QVERIFY(!beta.isOnline());
}

void TestRealmListReader::shapes_data()
{
    QTest::addColumn<QByteArray>("body");
    QTest::addColumn<bool>("headerComplete");
    QTest::addColumn<bool>("truncated");
    QTest::addColumn<QStringList>("realms");

    const Entry a{"A", "h:1"};
    const Entry b{"B", "h:2", 4};
    const Entry c{"C", "h:3", 2};
    const QByteArray three = listBody(3, {a, b, c});
    QTest::newRow("count 0") << listBody(0, {}) << true << false << QStringList();
    // Seven bytes end before the count's high byte, so the header is incomplete and nothing is
    // read.
    QTest::newRow("short header") << QByteArray::fromHex("00000000000001") << false << false
                                  << QStringList();
    QTest::newRow("empty body") << QByteArray() << false << false << QStringList();
    QTest::newRow("count larger than the data")
        << listBody(5, {a, b}, QByteArray()) << true << true << QStringList{"A", "B"};
    QTest::newRow("count with no entries at all")
        << listBody(40, {}, QByteArray()) << true << true << QStringList();
    QTest::newRow("cut inside the last name")
        << three.left(three.size() - 1 - entryBytes(c).size() + 4) << true << true
        << QStringList{"A", "B"};
    QTest::newRow("cut before the last id")
        << three.left(three.size() - 2) << true << true << QStringList{"A", "B"};
    QTest::newRow("cut inside the extra block of flags 4")
        << listBody(2, {a, b}, QByteArray()).chopped(2) << true << false << QStringList{"A", "B"};
    QTest::newRow("data after the last entry is not read")
        << listBody(1, {a}, entryBytes(b)) << true << false << QStringList{"A"};
    QTest::newRow("offline realms are listed too")
        << listBody(2, {c, {"D", "h:4", 0, 1}}) << true << false << QStringList{"C", "D"};
}

void TestRealmListReader::shapes()
{
    QFETCH(QByteArray, body);
    QFETCH(bool, headerComplete);
    QFETCH(bool, truncated);
    QFETCH(QStringList, realms);
    const RealmListReader::Result result = RealmListReader::read(body);
    QCOMPARE(result.headerComplete, headerComplete);
    QCOMPARE(result.truncated, truncated);
    QCOMPARE(names(result), realms);
}

void TestRealmListReader::fullCount()
{
    QList<Entry> entries;
    // 300 entries need both count bytes, and alternating flags 4 checks that extra blocks are
    // stepped over throughout the list.
    for (int i = 0; i < 300; ++i)
        entries.append({"Realm " + QByteArray::number(i),
                        "127.0.0.1:" + QByteArray::number(8000 + i), quint8(i % 2 ? 4 : 0), 0, 1,
                        quint8(i)});
    const RealmListReader::Result result = RealmListReader::read(listBody(300, entries));
    QCOMPARE(int(result.realms.size()), 300);
    QVERIFY(!result.truncated);
    QCOMPARE(result.realms.back()->name, QStringLiteral("Realm 299"));
    QCOMPARE(result.realms.back()->port, quint16(8299));
    // The id wraps at 256, so entry 299 has id 43.
    QCOMPARE(result.realms.back()->id, quint8(299 % 256));
}

TIRALO_TEST_MAIN(TestRealmListReader)
#include "tst_realmlistreader.moc"
