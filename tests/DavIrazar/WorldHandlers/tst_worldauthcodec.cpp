/*
 * Checks WorldAuthCodec: the session digest against two vector files, the random client seed,
 * reading the server seed from a challenge in each build's layout, the exact session packet bytes
 * for builds 8606 and 12340, and the result code read from a response. Vector rows come from
 * five-column lines, with the seeds read as little-endian 32-bit numbers. One file's keys are
 * reversed so that both files feed digest the same raw key. A second test counts the rows whose
 * key ends in a zero byte, so the tables keep covering that case.
 */
#include "WorldAuthCodec.h"
#include "WorldPacket.h"
#include "support/TestEnvironment.h"

#include <QFile>
#include <QSet>

#include <algorithm>

namespace {

QByteArray hex(const char *text)
{
    return QByteArray::fromHex(QByteArray(text).replace(' ', ""));
}

// Returns a flipped copy; the input is left as it is.
QByteArray reversed(const QByteArray &bytes)
{
    QByteArray result(bytes);
    std::reverse(result.begin(), result.end());
    return result;
}

// Reads the first four bytes as a little-endian number, so the caller must pass at least four.
// Example: 78 56 34 12 gives 0x12345678.
quint32 littleEndian32(const QByteArray &bytes)
{
    return quint32(quint8(bytes[0])) | quint32(quint8(bytes[1])) << 8
        | quint32(quint8(bytes[2])) << 16 | quint32(quint8(bytes[3])) << 24;
}

// Twenty bytes counting up from 01, which the session writers must copy into the packet unchanged.
const QByteArray kDigest = hex("0102030405060708090A0B0C0D0E0F1011121314");

} // namespace

class TestWorldAuthCodec : public QObject
{
    Q_OBJECT
private slots:
    void digestVectors_data();
    void digestVectors();
    void vectorsHoldKeysEndingInZero();
    void clientSeedIsOddAndLarge();
    void serverSeed();
    void authSession243();
    void authSession335_data();
    void authSession335();
    void authResult_data();
    void authResult();
};

void TestWorldAuthCodec::digestVectors_data()
{
    QTest::addColumn<QByteArray>("account");
    QTest::addColumn<QByteArray>("sessionKey");
    QTest::addColumn<quint32>("serverSeed");
    QTest::addColumn<quint32>("clientSeed");
    QTest::addColumn<QByteArray>("digest");

    // The first file writes the key as raw bytes, the second reversed: both must give the same
    // digest for the raw key the realm login hands on.
    const struct
    {
        const char *file;
        bool keyReversed;
    } files[] = {{"srp6_internal/calculate_world_server_proof.txt", false},
                 {"encryption/calculate_world_server_proof.txt", true}};
    for (const auto &source : files) {
        QFile file(QStringLiteral(TIRALO_TEST_DATA_DIR "/vectors-world/")
                   + QLatin1String(source.file));
        QVERIFY2(file.open(QIODevice::ReadOnly), qPrintable(file.fileName()));
        int row = 0;
        while (!file.atEnd()) {
            // simplified trims the line end and collapses runs of whitespace, so a data row splits
            // into exactly five fields; lines with any other count, such as blank ones, are
            // skipped.
            const QList<QByteArray> columns = file.readLine().simplified().split(' ');
            if (columns.size() != 5)
                continue;
            ++row;
            // The columns are account, key, server seed, client seed and digest, in the order they
            // feed the row.
            const QByteArray key = QByteArray::fromHex(columns[1]);
            // The account is upper-cased before it reaches digest, and row numbers count only the
            // parsed lines.
            QTest::addRow("%s %d %s", source.file, row, columns[0].constData())
                << columns[0].toUpper() << (source.keyReversed ? reversed(key) : key)
                << littleEndian32(QByteArray::fromHex(columns[2]))
                << littleEndian32(QByteArray::fromHex(columns[3]))
                << QByteArray::fromHex(columns[4]);
        }
    }
}

void TestWorldAuthCodec::digestVectors()
{
    QFETCH(QByteArray, account);
    QFETCH(QByteArray, sessionKey);
    QFETCH(quint32, serverSeed);
    QFETCH(quint32, clientSeed);
    QFETCH(QByteArray, digest);
    // Every key must be 40 bytes, so a file with a shorter key fails here before any digest is
    // compared.
    QCOMPARE(sessionKey.size(), 40);
    // The client seed comes before the server seed in digest's arguments. Hex is compared so that
    // a mismatch prints readable bytes.
    QCOMPARE(WorldAuthCodec::digest(account, clientSeed, serverSeed, sessionKey).toHex(),
             digest.toHex());
}

void TestWorldAuthCodec::vectorsHoldKeysEndingInZero()
{
    // The rows that catch a digest over a key without its trailing zero bytes must stay in the
    // tables above: two in the raw file, four in the reversed one.
    const struct
    {
        const char *file;
        int lastByteZero;
    } files[] = {{"srp6_internal/calculate_world_server_proof.txt", 2},
                 {"encryption/calculate_world_server_proof.txt", 4}};
    for (const auto &source : files) {
        QFile file(QStringLiteral(TIRALO_TEST_DATA_DIR "/vectors-world/")
                   + QLatin1String(source.file));
        QVERIFY(file.open(QIODevice::ReadOnly));
        // Only the file under encryption stores keys reversed, as in the table above, so its keys
        // are flipped back before the last byte is checked.
        const bool reversedKey = QByteArray(source.file).startsWith("encryption");
        int zero = 0;
        while (!file.atEnd()) {
            const QList<QByteArray> columns = file.readLine().simplified().split(' ');
            if (columns.size() != 5)
                continue;
            QByteArray key = QByteArray::fromHex(columns[1]);
            if (reversedKey)
                key = reversed(key);
            // The bool adds one for each raw key whose final byte is zero.
            zero += key.endsWith('\0');
        }
        QCOMPARE(zero, source.lastByteZero);
    }
}

void TestWorldAuthCodec::clientSeedIsOddAndLarge()
{
    QSet<quint32> seen;
    // Each of the 32 draws must succeed, be odd and have its top bit set.
    for (int i = 0; i < 32; ++i) {
        quint32 seed = 0;
        QVERIFY(WorldAuthCodec::makeClientSeed(seed));
        QVERIFY(seed & 1u);
        QVERIFY(seed >= 0x80000000u);
        seen.insert(seed);
    }
    // More than one distinct value rules out a constant seed and asserts nothing stronger.
    QVERIFY(seen.size() > 1);
}

void TestWorldAuthCodec::serverSeed()
{
    // The same eight bytes are read two ways: the 8606 reader takes the first 32-bit word (1) and
    // the 12340 reader the second (0x12345678).
    const QByteArray body = hex("01000000 78563412");
    WorldPacket for243(quint32(492));
    for243.buffer() = body;
    QCOMPARE(WorldAuthCodec::readServerSeed243(for243).value_or(0), 1u);
    WorldPacket for335(quint32(492));
    for335.buffer() = body;
    QCOMPARE(WorldAuthCodec::readServerSeed335(for335).value_or(0), 0x12345678u);

    // A challenge too short to hold the seed has none: its server speaks another build.
    WorldPacket short335(quint32(492));
    // Four bytes are one word short of the eight the 12340 reader needs; three bytes are one short
    // of the four the 8606 reader needs.
    short335.buffer() = hex("78563412");
    QVERIFY(!WorldAuthCodec::readServerSeed335(short335));
    WorldPacket short243(quint32(492));
    short243.buffer() = hex("785634");
    QVERIFY(!WorldAuthCodec::readServerSeed243(short243));
}

void TestWorldAuthCodec::authSession243()
{
    WorldPacket packet(quint32(493));
    WorldAuthCodec::writeAuthSession243(packet, QByteArrayLiteral("ACCOUNT"), 0x89ABCDEFu, kDigest);
    // Both sides go through spaced hex so that a mismatch shows where the fields differ.
    QCOMPARE(packet.data().toHex(' '),
             hex("9E210000" // build 8606
                 "00000000" // zero
                 "4143434F554E5400" // "ACCOUNT" and its NUL
                 "EFCDAB89" // client seed
                 "0102030405060708090A0B0C0D0E0F1011121314" // digest
                 "00000000") // zero
                 .toHex(' '));
}

void TestWorldAuthCodec::authSession335_data()
{
    QTest::addColumn<quint8>("realmId");
    QTest::addColumn<QByteArray>("realmField");
    // The realm id is written as a little-endian 32-bit word, between the two zero words and the
    // 64-bit zero.
    QTest::newRow("realm 1") << quint8(1) << hex("01000000");
    // The 8-bit id takes a whole 32-bit field.
    QTest::newRow("realm 255") << quint8(255) << hex("FF000000");
}

void TestWorldAuthCodec::authSession335()
{
    QFETCH(quint8, realmId);
    QFETCH(QByteArray, realmField);
    WorldPacket packet(quint32(493));
    WorldAuthCodec::writeAuthSession335(packet, QByteArrayLiteral("ACCOUNT"), 0x89ABCDEFu, realmId,
                                        kDigest);
    const QByteArray expected = hex("34300000" // build 12340
                                    "00000000" // zero
                                    "4143434F554E5400" // "ACCOUNT" and its NUL
                                    "00000000" // zero
                                    "EFCDAB89" // client seed
                                    "00000000 00000000")
        + realmField
        + hex("0000000000000000" // 64-bit zero
              "0102030405060708090A0B0C0D0E0F1011121314" // digest
              "00000000"); // zero
    QCOMPARE(packet.data().toHex(' '), expected.toHex(' '));
}

void TestWorldAuthCodec::authResult_data()
{
    QTest::addColumn<QByteArray>("body");
    QTest::addColumn<int>("result");
    // Only the first byte is the result; the bytes after it do not change it.
    QTest::newRow("success with billing fields") << hex("0C 00000000 00 00000000 00") << 12;
    QTest::newRow("result alone") << hex("1B") << 27;
    // An empty body reads as result 0.
    QTest::newRow("empty body") << QByteArray() << 0;
}

void TestWorldAuthCodec::authResult()
{
    QFETCH(QByteArray, body);
    QFETCH(int, result);
    WorldPacket packet(quint32(494));
    packet.buffer() = body;
    QCOMPARE(int(WorldAuthCodec::readAuthResult(packet)), result);
}

TIRALO_TEST_MAIN(TestWorldAuthCodec)
#include "tst_worldauthcodec.moc"
