// The fake servers' own crypto against independent vectors (rows of gtker/wow_srp, see
// tests/data/vectors-fake/README.md), including every zero-byte row, and the minimal-width habit
// against the same rows: it must agree on ordinary rows and differ on the zero-byte ones.

#include "support/FakeCrypto.h"
#include "support/FakeHeaderCipher.h"
#include "support/FakeSrp6Server.h"
#include "support/TestEnvironment.h"

#include <QFile>
#include <QtEndian>

using namespace FakeCrypto;
using HashWidth = FakeCrypto::HashWidth;

namespace {

// A number written most significant byte first, as little-endian bytes of the given width.
QByteArray le(const QString &bigEndianHex, int width = 32)
{
    // The hex is reversed before fixedWidth, so hex 0102 becomes the bytes 02 01 before it is
    // widened.
    return fixedWidth(reversed(QByteArray::fromHex(bigEndianHex.toLatin1())), width);
}

QByteArray raw(const QString &hex)
{
    // No reversal: for columns the files give as byte strings rather than numbers, such as K, the
    // interleave input and the world seeds.
    return QByteArray::fromHex(hex.toLatin1());
}

// Adds one data row per line of a vector file: tag "line N", the fields, and whether the line is
// one of the zero-byte rows.
void addRows(const QString &file, const QList<int> &edgeLines = {})
{
    QTest::addColumn<QStringList>("fields");
    QTest::addColumn<bool>("edge");
    // TIRALO_TEST_DATA_DIR is a string literal, so it joins the directory at compile time.
    QFile input(QStringLiteral(TIRALO_TEST_DATA_DIR "/vectors-fake/") + file);
    // A missing file fails the data function with its path in the message.
    QVERIFY2(input.open(QIODevice::ReadOnly | QIODevice::Text), qPrintable(input.fileName()));
    int rows = 0;
    while (!input.atEnd()) {
        QStringList fields =
            QString::fromLatin1(input.readLine()).split(QLatin1Char(' '), Qt::SkipEmptyParts);
        // Blank lines and lines with a single field give no row.
        if (fields.size() < 2)
            continue;
        // The first field is the source line number: it becomes the row tag and is matched against
        // edgeLines, leaving only the values in fields.
        const int line = fields.takeFirst().toInt();
        const QByteArray tag = "line " + QByteArray::number(line);
        QTest::newRow(tag.constData()) << fields << edgeLines.contains(line);
        ++rows;
    }
    // Stops a truncated or misread file from passing quietly with only a few rows.
    QVERIFY(rows >= 12);
}

// The 8606 cipher works byte by byte, so a stream cut into headers must give the stream's bytes.
QByteArray inPieces(FakeHeaderCipher &cipher, QByteArray data, int piece, bool encrypt)
{
    // piece sets the size of each call, 4 for server headers and 6 for client ones; the last call
    // is shorter when the size doesn't divide evenly, so 10 bytes in pieces of 4 go as 4, 4 and 2.
    for (int offset = 0; offset < data.size(); offset += piece) {
        const int length = qMin(piece, int(data.size()) - offset);
        if (encrypt)
            cipher.encrypt(data.data() + offset, length);
        else
            cipher.decrypt(data.data() + offset, length);
    }
    // data was taken by value, so the caller's bytes stay as they were.
    return data;
}

// The seeds given to every cipher built from the vector rows.
const FakeSeeds vectorSeeds =
    FakeSeeds::fromHex("38A78315F8922530719867B18C04E2AA", "CC98AE04E897EACA12DDC09342915357",
                       "C2B3723CC6AED9B5343C53EE2F4367CE");

} // namespace

class TestFakeCrypto : public QObject
{
    Q_OBJECT

private slots:
    void verifierFromPassword_data()
    {
        addRows(QStringLiteral("srp6_internal/calculate_v_values.txt"));
    }
    void verifierFromPassword()
    {
        QFETCH(QStringList, fields);
        // Columns: account, password, salt, v; salt and v are numbers written most significant
        // byte first.
        QCOMPARE(verifier(fields[0].toLatin1(), fields[1].toLatin1(), le(fields[2])).toHex(),
                 le(fields[3]).toHex());
    }

    void passwordDigest_data() { addRows(QStringLiteral("srp6_internal/calculate_x_values.txt")); }
    void passwordDigest()
    {
        QFETCH(QStringList, fields);
        // Every row in this file shares this one salt, and only the account and password vary.
        const QByteArray salt =
            le(QStringLiteral("CAC94AF32D817BA64B13F18FDEDEF92AD4ED7EF7AB0E19E9F2AE13C828AEAF57"));
        // x is a 20-byte digest, so the expected value is widened to 20 bytes and not the default
        // 32.
        QCOMPARE(
            FakeCrypto::passwordDigest(salt, fields[0].toLatin1(), fields[1].toLatin1()).toHex(),
            le(fields[2], 20).toHex());
    }

    void passwordDigestBySalt_data()
    {
        addRows(QStringLiteral("srp6_internal/calculate_x_salt_values.txt"), {189, 351});
    }
    void passwordDigestBySalt()
    {
        QFETCH(QStringList, fields);
        QFETCH(bool, edge);
        const QByteArray salt = le(fields[0]);
        const QByteArray expected = le(fields[1], 20);
        // The default width is checked on every row, edge or not.
        QCOMPARE(FakeCrypto::passwordDigest(salt, "USERNAME123", "PASSWORD123").toHex(),
                 expected.toHex());
        // A salt with a zero top byte is where the minimal-width habit parts company.
        const QByteArray minimal =
            FakeCrypto::passwordDigest(salt, "USERNAME123", "PASSWORD123", HashWidth::Minimal);
        QCOMPARE(minimal != expected, edge);
    }

    void publicKey_data() { addRows(QStringLiteral("srp6_internal/calculate_B_values.txt")); }
    void publicKey()
    {
        QFETCH(QStringList, fields);
        // Columns: v, b, B.
        QCOMPARE(FakeSrp6Server::computePublicKey(le(fields[0]), le(fields[1])).toHex(),
                 le(fields[2]).toHex());
    }

    void scrambler_data()
    {
        addRows(QStringLiteral("srp6_internal/calculate_u_values.txt"),
                {209, 225, 290, 304, 601, 878});
    }
    void scrambler()
    {
        QFETCH(QStringList, fields);
        QFETCH(bool, edge);
        // u is a 20-byte digest.
        const QByteArray expected = le(fields[2], 20);
        QCOMPARE(FakeSrp6Server::computeScrambler(le(fields[0]), le(fields[1]), HashWidth::Fixed)
                     .toHex(),
                 expected.toHex());
        // Minimal width must agree everywhere except the six lines listed above, where it must
        // differ.
        QCOMPARE(FakeSrp6Server::computeScrambler(le(fields[0]), le(fields[1]), HashWidth::Minimal)
                     != expected,
                 edge);
    }

    void secret_data() { addRows(QStringLiteral("srp6_internal/calculate_S_values.txt")); }
    void secret()
    {
        QFETCH(QStringList, fields);
        // Columns: A v u b S; u is a digest written reversed.
        QCOMPARE(FakeSrp6Server::computeSecret(le(fields[0]), le(fields[1]), le(fields[2], 20),
                                               le(fields[3]))
                     .toHex(),
                 le(fields[4]).toHex());
    }

    void interleave_data()
    {
        addRows(QStringLiteral("srp6_internal/calculate_interleaved_values.txt"));
    }
    void interleave()
    {
        QFETCH(QStringList, fields);
        // Both columns are raw byte strings, so S goes in as it comes, with no reversal.
        QCOMPARE(sessionKeyFromS(raw(fields[0])).toHex(), raw(fields[1]).toHex());
    }

    // The whole server chain from A, v and b to K, once through the steps and once through the
    // server object; rows 174 and 818 have an S with a zero low byte.
    void sessionKeyChain_data()
    {
        addRows(QStringLiteral("srp6_internal/calculate_session_key_values.txt"), {174, 818});
    }
    void sessionKeyChain()
    {
        QFETCH(QStringList, fields);
        QFETCH(bool, edge);
        // These columns are read as raw bytes, with no reversal, unlike the le() columns
        // elsewhere.
        const QByteArray a = raw(fields[0]);
        const QByteArray v = raw(fields[1]);
        const QByteArray b = raw(fields[2]);
        const QByteArray expected = raw(fields[3]);

        const QByteArray publicKey = FakeSrp6Server::computePublicKey(v, b);
        // Each step feeds the next: B from v and b, u from A and B, and S from A, v, u and b.
        const QByteArray u = FakeSrp6Server::computeScrambler(a, publicKey, HashWidth::Fixed);
        const QByteArray s = FakeSrp6Server::computeSecret(a, v, u, b);
        QCOMPARE(FakeSrp6Server::computeSessionKey(s, HashWidth::Fixed).toHex(), expected.toHex());
        // A zero byte 0 must occur on the edge rows and nowhere else, which also checks the edge
        // list itself.
        QCOMPARE(s.at(0) == '\0', edge);
        // Passing false must change K on exactly the edge rows.
        QCOMPARE(sessionKeyFromS(s, false) != expected, edge);

        // The salt is random, but it only feeds M1, which is computed with server.salt() below, so
        // the row's K still applies.
        FakeSrp6Server server("ANY", randomBytes(32), v, b);
        QCOMPARE(server.publicKey(), publicKey);
        const QByteArray m1 = FakeSrp6Server::computeClientProof("ANY", server.salt(), a, publicKey,
                                                                 expected, HashWidth::Fixed);
        // The proof verifies only if the server derived the same K internally, which is then read
        // back.
        QVERIFY(server.verifyClientProof(a, m1));
        QCOMPARE(server.sessionKey().toHex(), expected.toHex());
        QCOMPARE(server.serverProof(),
                 FakeSrp6Server::computeServerProof(a, m1, expected, HashWidth::Fixed));
    }

    void clientProof_data()
    {
        addRows(QStringLiteral("srp6_internal/calculate_M1_values.txt"),
                {1, 62, 142, 160, 183, 279, 534, 760, 842, 890, 921});
    }
    void clientProof()
    {
        QFETCH(QStringList, fields);
        QFETCH(bool, edge);
        // Columns: USER K(RAW) A B s M1.
        const QByteArray account = fields[0].toLatin1();
        const QByteArray key = raw(fields[1]);
        const QByteArray expected = le(fields[5], 20);
        // Column 4 is the salt and columns 2 and 3 are A and B, so the arguments are taken out of
        // column order.
        QCOMPARE(FakeSrp6Server::computeClientProof(account, le(fields[4]), le(fields[2]),
                                                    le(fields[3]), key, HashWidth::Fixed)
                     .toHex(),
                 expected.toHex());
        // Minimal width must differ on exactly the eleven listed lines.
        QCOMPARE(FakeSrp6Server::computeClientProof(account, le(fields[4]), le(fields[2]),
                                                    le(fields[3]), key, HashWidth::Minimal)
                     != expected,
                 edge);
    }

    void serverProof_data() { addRows(QStringLiteral("srp6_internal/calculate_M2_values.txt")); }
    void serverProof()
    {
        // M1 and M2 are 20-byte digests and A is 32 bytes; K is used as raw bytes.
        QFETCH(QStringList, fields);
        // Columns: A M1 K(RAW) M2.
        QCOMPARE(FakeSrp6Server::computeServerProof(le(fields[0]), le(fields[1], 20),
                                                    raw(fields[2]), HashWidth::Fixed)
                     .toHex(),
                 le(fields[3], 20).toHex());
    }

    // Rows are built by hand from two files instead of through addRows: one gives K in the order
    // worldDigest takes, the other reversed, and the file name in each tag keeps line numbers from
    // the two files apart.
    void worldDigest_data()
    {
        QTest::addColumn<QStringList>("fields");
        QTest::addColumn<bool>("keyReversed");
        for (const bool reversedKey : {false, true}) {
            const QString file = reversedKey
                ? QStringLiteral("encryption/calculate_world_server_proof.txt")
                : QStringLiteral("srp6_internal/calculate_world_server_proof.txt");
            QFile input(QStringLiteral(TIRALO_TEST_DATA_DIR "/vectors-fake/") + file);
            QVERIFY(input.open(QIODevice::ReadOnly | QIODevice::Text));
            while (!input.atEnd()) {
                QStringList fields = QString::fromLatin1(input.readLine())
                                         .split(QLatin1Char(' '), Qt::SkipEmptyParts);
                // A row needs the line number plus five fields; shorter lines are skipped.
                if (fields.size() < 6)
                    continue;
                const QByteArray tag = (reversedKey ? "encryption line " : "srp6 line ")
                    + fields.takeFirst().toLatin1();
                QTest::newRow(tag.constData()) << fields << reversedKey;
            }
        }
    }
    void worldDigest()
    {
        QFETCH(QStringList, fields);
        QFETCH(bool, keyReversed);
        // Columns: USER K serverSeed(RAW 4) clientSeed(RAW 4) digest(RAW).
        const QByteArray key = keyReversed ? reversed(raw(fields[1])) : raw(fields[1]);
        // Each seed is 4 raw bytes read as a little-endian integer.
        const quint32 serverSeed = qFromLittleEndian<quint32>(raw(fields[2]).constData());
        const quint32 clientSeed = qFromLittleEndian<quint32>(raw(fields[3]).constData());
        // worldDigest takes the client seed before the server seed, the reverse of the column
        // order.
        QCOMPARE(
            FakeCrypto::worldDigest(fields[0].toUpper().toLatin1(), clientSeed, serverSeed, key)
                .toHex(),
            raw(fields[4]).toHex());
    }

    // Both sides of the 8606 cipher: headers of 6 bytes out of the client, 4 out of the server.
    void headerCipher8606_data()
    {
        addRows(QStringLiteral("encryption/calculate_tbc_encrypt_values.txt"));
    }
    void headerCipher8606()
    {
        QFETCH(QStringList, fields);
        // The 8606 key column is reversed before use; the 12340 key below is used as written.
        const QByteArray key = reversed(raw(fields[0]));
        const QByteArray data = raw(fields[1]);
        const QByteArray clientBytes = raw(fields[2]);
        const QByteArray serverBytes = raw(fields[3]);

        auto server = FakeHeaderCipher::create(8606, key, vectorSeeds);
        QVERIFY(server);
        // The same server object enciphers the data in 4-byte pieces and then deciphers the
        // client's bytes in 6-byte pieces.
        QCOMPARE(inPieces(*server, data, 4, true).toHex(), serverBytes.toHex());
        QCOMPARE(inPieces(*server, clientBytes, 6, false).toHex(), data.toHex());

        auto client =
            FakeHeaderCipher::create(8606, key, vectorSeeds, FakeHeaderCipher::ClientSide);
        // The client side mirrors it: 6-byte pieces out and 4-byte pieces in, giving the vector's
        // client bytes and then the data back.
        QCOMPARE(inPieces(*client, data, 6, true).toHex(), clientBytes.toHex());
        QCOMPARE(inPieces(*client, serverBytes, 4, false).toHex(), data.toHex());
    }

    // Both sides of the 12340 cipher; the server enciphers with the server-to-client seed.
    void headerCipher12340_data()
    {
        addRows(QStringLiteral("encryption/calculate_wrath_encrypt_values.txt"));
    }
    void headerCipher12340()
    {
        QFETCH(QStringList, fields);
        const QByteArray key = raw(fields[0]);
        const QByteArray data = raw(fields[1]);
        const QByteArray clientBytes = raw(fields[2]);
        const QByteArray serverBytes = raw(fields[3]);

        auto server = FakeHeaderCipher::create(12340, key, vectorSeeds);
        QVERIFY(server);
        // One byte and then the rest, as a 12340 header is read.
        QByteArray enciphered = data;
        // Splitting into a 1-byte call and then the rest must still give the vector's bytes, so
        // the cipher carries its state across calls.
        server->encrypt(enciphered.data(), 1);
        server->encrypt(enciphered.data() + 1, int(enciphered.size()) - 1);
        QCOMPARE(enciphered.toHex(), serverBytes.toHex());
        QCOMPARE(server->decrypted(clientBytes).toHex(), data.toHex());

        auto client =
            FakeHeaderCipher::create(12340, key, vectorSeeds, FakeHeaderCipher::ClientSide);
        QVERIFY(client);
        QCOMPARE(client->encrypted(data).toHex(), clientBytes.toHex());
        QCOMPARE(client->decrypted(serverBytes).toHex(), data.toHex());
    }

    void cipherForAnotherBuild()
    {
        // create gives a null pointer for build 5875.
        QVERIFY(!FakeHeaderCipher::create(5875, randomBytes(40), FakeSeeds::defaults()));
    }

    // The seeds the program ships, and a setting that overrides one of them.
    void seedsFromSettings()
    {
        const FakeSeeds defaults = FakeSeeds::defaults();
        // Expected as uppercase hex, hence toUpper.
        QCOMPARE(defaults.seed8606.toHex().toUpper(),
                 QByteArray("5D0E6B2F94C17A3E08B6D5F21C9E4A70"));
        QCOMPARE(defaults.seed12340ServerToClient.toHex().toUpper(),
                 QByteArray("7B41F0D6A2E85C39F1B07D4E6A2C8F05"));
        QCOMPARE(defaults.seed12340ClientToServer.toHex().toUpper(),
                 QByteArray("E9A05D71B3F48C26D0E97A15B4C36F82"));

        // User-scope settings for the organization Tiralo with no application name, the store that
        // fromSettings reads here.
        QSettings settings(QSettings::NativeFormat, QSettings::UserScope, QStringLiteral("Tiralo"),
                           QString());
        settings.setValue(QStringLiteral("Protocol/Seed8606"),
                          QStringLiteral("00112233445566778899AABBCCDDEEFF"));
        // One value too short and one with non-hex digits; each of them must be rejected with a
        // warning.
        settings.setValue(QStringLiteral("Protocol/Seed12340ClientToServer"), QStringLiteral("12"));
        settings.setValue(QStringLiteral("Protocol/Seed12340ServerToClient"),
                          QStringLiteral("ZZ112233445566778899AABBCCDDEEFF"));
        settings.sync();
        // ignoreMessage must come before the call that warns, and an expected warning that never
        // arrives fails the test.
        QTest::ignoreMessage(QtWarningMsg,
                             QRegularExpression(QStringLiteral("Seed12340ServerToClient is not")));
        QTest::ignoreMessage(QtWarningMsg,
                             QRegularExpression(QStringLiteral("Seed12340ClientToServer is not")));
        const FakeSeeds read = FakeSeeds::fromSettings();
        // Removed before the comparisons, since a failing QCOMPARE returns at once and would
        // otherwise leave the keys behind.
        settings.remove(QStringLiteral("Protocol"));
        // toHex gives lowercase, hence the lowercase expectation for the override that was valid.
        QCOMPARE(read.seed8606.toHex(), QByteArray("00112233445566778899aabbccddeeff"));
        // Malformed values: the built-in seeds.
        QCOMPARE(read.seed12340ServerToClient, defaults.seed12340ServerToClient);
        QCOMPARE(read.seed12340ClientToServer, defaults.seed12340ClientToServer);
    }
};

TIRALO_TEST_MAIN(TestFakeCrypto)
#include "tst_fakecrypto.moc"
