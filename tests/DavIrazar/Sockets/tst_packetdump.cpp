/*
 * Golden tests for the packet dump functions. Each text file in the test data dumps folder gives a
 * packet's kind, code, size and bytes, followed by the exact text its dump function must produce.
 * golden_data makes one row per file; golden parses the header, builds a RealmPacket or
 * WorldPacket and compares the dump text. hexStrings checks hexString formatting.
 */
#include "PacketDump.h"
#include "support/TestEnvironment.h"

#include <QDir>
#include <QFile>

class TestPacketDump : public QObject
{
    Q_OBJECT
private slots:
    void golden_data();
    void golden();
    void hexStrings();
};

void TestPacketDump::golden_data()
{
    QTest::addColumn<QString>("path");
    const QDir dir(QStringLiteral(TIRALO_TEST_DATA_DIR "/dumps"));
    // Sorting by name keeps the row order stable.
    const QStringList files = dir.entryList({QStringLiteral("*.txt")}, QDir::Files, QDir::Name);
    // An empty folder would otherwise pass with no rows, so at least one file is required.
    QVERIFY(!files.isEmpty());
    for (const QString &file : files)
        QTest::newRow(qPrintable(file)) << dir.filePath(file);
}

// Each file: "key: value" lines (kind, code, size, bytes as hex), "---", then the dump text.
void TestPacketDump::golden()
{
    QFETCH(QString, path);
    QFile file(path);
    QVERIFY(file.open(QIODevice::ReadOnly));
    const QByteArray content = file.readAll();
    const int split = content.indexOf("\n---\n");
    QVERIFY(split > 0);
    QMap<QByteArray, QByteArray> fields;
    for (const QByteArray &line : content.left(split).split('\n')) {
        // Lines starting with # and lines without a colon are skipped.
        if (line.startsWith('#') || !line.contains(':'))
            continue;
        const int colon = line.indexOf(':');
        fields.insert(line.left(colon).trimmed(), line.mid(colon + 1).trimmed());
    }
    // split + 5 skips the five characters of "\n---\n".
    const QString expected = QString::fromUtf8(content.mid(split + 5));
    const QByteArray bytes = QByteArray::fromHex(fields.value("bytes"));
    const QByteArray kind = fields.value("kind");
    const quint32 code = fields.value("code").toUInt();

    QString dump;
    // Any kind other than the two realm kinds builds a world packet, and any world kind other than
    // client-world is dumped as a server packet.
    if (kind == "client-realm" || kind == "server-realm") {
        RealmPacket packet(quint8(code), bytes);
        dump =
            kind == "client-realm" ? dumpClientRealmPacket(packet) : dumpServerRealmPacket(packet);
    } else {
        WorldPacket packet(code);
        packet << bytes;
        // The size comes from its own field, not from the number of bytes written.
        packet.setSize(fields.value("size").toUInt());
        dump =
            kind == "client-world" ? dumpClientWorldPacket(packet) : dumpServerWorldPacket(packet);
    }
    // The file holds one dump line a line, so it ends with the empty last line and its feed.
    QCOMPARE(dump + QLatin1Char('\n'), expected);
}

void TestPacketDump::hexStrings()
{
    // Uppercase hex with a 0x prefix and no zero padding: 492 is 0x1EC.
    QCOMPARE(hexString(0), QByteArray("0x0"));
    QCOMPARE(hexString(492), QByteArray("0x1EC"));
    QCOMPARE(hexString(0xFFFFFFFFll), QByteArray("0xFFFFFFFF"));
}

TIRALO_TEST_MAIN(TestPacketDump)
#include "tst_packetdump.moc"
