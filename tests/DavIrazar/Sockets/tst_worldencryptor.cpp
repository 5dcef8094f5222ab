/*
 * Tests the two world header ciphers through the shared WorldEncryptor interface:
 * WorldEncryptor243, built from one seed, and WorldEncryptor335, built from one seed per
 * direction. Known-answer rows come from text files of four hex fields: session key, plain data,
 * client ciphertext and server ciphertext. inPieces pushes these through encrypt or decrypt in
 * chosen chunk sizes. Further tests pin the 243 key-byte walk and its 6-byte outgoing and 4-byte
 * incoming headers, restart on re-enable, what disable leaves behind, refusal of wrong-length keys
 * and seeds, the fault walk over LibCrypto::failNthCheck, and the two slots reached by name.
 */
#include "Sockets/LibCrypto_p.h"
#include "Sockets/Sha1Hmac.h"
#include "Sockets/WorldEncryptor243.h"
#include "Sockets/WorldEncryptor335.h"
#include "support/LogSpy.h"
#include "support/TestEnvironment.h"

#include <QFile>
#include <QMetaMethod>

#include <algorithm>
#include <memory>

namespace {

// The seeds the independent vectors were made with.
const QByteArray VectorSeed8606 = QByteArray::fromHex("38A78315F8922530719867B18C04E2AA");
// Server-to-client seed for the 335 cipher.
const QByteArray VectorSeedServerToClient = QByteArray::fromHex("CC98AE04E897EACA12DDC09342915357");
// Client-to-server seed; refusedInput also cuts it to 15 bytes for the 12340 rows.
const QByteArray VectorSeedClientToServer = QByteArray::fromHex("C2B3723CC6AED9B5343C53EE2F4367CE");

// 40 bytes counting up from 0x00; refusedInput expects 39 and 41 bytes to be refused.
const QByteArray SessionKey = QByteArray::fromHex("000102030405060708090A0B0C0D0E0F10111213"
                                                  "1415161718191A1B1C1D1E1F2021222324252627");

// 8606 gives the single-seed 243 cipher; any other build number gives the 335 cipher.
std::unique_ptr<WorldEncryptor> makeCipher(int build)
{
    if (build == 8606)
        return std::make_unique<WorldEncryptor243>(VectorSeed8606);
    return std::make_unique<WorldEncryptor335>(VectorSeedServerToClient, VectorSeedClientToServer);
}

// Gives the uchar pointer that encrypt and decrypt take; it is valid only until the array is
// resized.
uchar *bytes(QByteArray &data)
{
    return reinterpret_cast<uchar *>(data.data());
}

// Runs data through the cipher in pieces of the given lengths, cycling through them. A last piece
// shorter than minimum goes in padded to minimum, and only its own bytes are kept.
QByteArray inPieces(WorldEncryptor &cipher, bool outgoing, const QByteArray &data,
                    const QList<int> &lengths, int minimum = 0)
{
    // Example: 10 bytes with lengths {6} and minimum 6 go in as 6 bytes, then 4 bytes padded with
    // two zeros to 6, of which only the first 4 are kept.
    QByteArray result;
    int at = 0;
    for (int n = 0; at < data.size(); ++n) {
        // The last piece is clamped to the bytes that remain.
        const int length = std::min<int>(lengths[n % lengths.size()], data.size() - at);
        QByteArray piece = data.mid(at, length);
        if (piece.size() < minimum)
            piece.append(QByteArray(minimum - piece.size(), '\0'));
        const bool ok = outgoing ? cipher.encrypt(bytes(piece), piece.size())
                                 : cipher.decrypt(bytes(piece), piece.size());
        // A string that can never equal the hex it is compared against, so a refused call fails
        // the comparison.
        if (!ok)
            return "cipher failed";
        // Drops the padding, so the result is as long as the input.
        result += piece.left(length);
        at += length;
    }
    return result;
}

// Rows are named after their line in the file, so a failing row points straight at its line. Lines
// without exactly four fields, such as blank lines, are skipped. A failed open stops the helper
// before any row is added.
void addVectorRows(const char *file)
{
    QTest::addColumn<QByteArray>("sessionKey");
    QTest::addColumn<QByteArray>("data");
    QTest::addColumn<QByteArray>("clientEnc");
    QTest::addColumn<QByteArray>("serverEnc");
    QFile vectors(QStringLiteral(TIRALO_TEST_DATA_DIR "/vectors/encryption/")
                  + QLatin1String(file));
    QVERIFY(vectors.open(QIODevice::ReadOnly));
    int line = 0;
    while (!vectors.atEnd()) {
        // simplified() trims the newline and collapses runs of spaces, so a single space can split
        // the fields.
        const QList<QByteArray> fields = vectors.readLine().simplified().split(' ');
        ++line;
        if (fields.size() != 4)
            continue;
        QTest::addRow("row %d", line)
            << QByteArray::fromHex(fields[0]) << QByteArray::fromHex(fields[1])
            << QByteArray::fromHex(fields[2]) << QByteArray::fromHex(fields[3]);
    }
}

// Each step that failed under failNthCheck logs one critical "libcrypto call" message in the
// default category.
int libcryptoFailures(const LogSpy &spy)
{
    return spy.count(QStringLiteral("default"), QStringLiteral("libcrypto call"), QtCriticalMsg);
}

} // namespace

// The per-build world header ciphers against independent vectors, their state rules and their
// failures.
class TestWorldEncryptor : public QObject
{
    Q_OBJECT
private slots:
    void vectors8606_data();
    void vectors8606();
    void vectors12340_data();
    void vectors12340();
    void keyBytesCycle8606();
    void shortBuffers8606();
    void splitHeader12340();
    void reenableRestarts_data();
    void reenableRestarts();
    void disable_data();
    void disable();
    void refusedInput_data();
    void refusedInput();
    void failedStepsLeaveTheCipherOff_data();
    void failedStepsLeaveTheCipherOff();
    void slotsBySignature();
};

void TestWorldEncryptor::vectors8606_data()
{
    addVectorRows("calculate_tbc_encrypt_values.txt");
}

void TestWorldEncryptor::vectors8606()
{
    QFETCH(QByteArray, sessionKey);
    QFETCH(QByteArray, data);
    QFETCH(QByteArray, clientEnc);
    QFETCH(QByteArray, serverEnc);

    // This file writes the session key most significant byte first: the wire order is reversed.
    std::reverse(sessionKey.begin(), sessionKey.end());
    // The 243 cipher takes its single seed.
    WorldEncryptor243 cipher(VectorSeed8606);
    QVERIFY(cipher.enableEncryption(sessionKey));
    QVERIFY(cipher.isEnabled());
    // Outgoing data goes as 6-byte headers, and a short tail is padded so it is still enciphered.
    // Incoming data goes as 4-byte headers, the number of bytes that decrypt changes.
    QCOMPARE(inPieces(cipher, true, data, {6}, 6).toHex(), clientEnc.toHex());
    QCOMPARE(inPieces(cipher, false, serverEnc, {4}).toHex(), data.toHex());
}

void TestWorldEncryptor::vectors12340_data()
{
    addVectorRows("calculate_wrath_encrypt_values.txt");
}

void TestWorldEncryptor::vectors12340()
{
    QFETCH(QByteArray, sessionKey);
    QFETCH(QByteArray, data);
    QFETCH(QByteArray, clientEnc);
    QFETCH(QByteArray, serverEnc);

    WorldEncryptor335 cipher(VectorSeedServerToClient, VectorSeedClientToServer);
    QVERIFY(cipher.enableEncryption(sessionKey));
    QVERIFY(cipher.isEnabled());
    // No padding is needed here.
    QCOMPARE(inPieces(cipher, true, data, {6}).toHex(), clientEnc.toHex());
    // Server headers arrive as their first byte, then the rest (3 or 4 bytes).
    QCOMPARE(inPieces(cipher, false, serverEnc, {1, 4, 1, 3}).toHex(), data.toHex());
}

void TestWorldEncryptor::keyBytesCycle8606()
{
    WorldEncryptor243 cipher(VectorSeed8606);
    QVERIFY(cipher.enableEncryption(SessionKey));
    // Recomputes the key the test expects: an HMAC of the session key under the seed, read below
    // as 20 bytes, indexes 0 to 19.
    Sha1Hmac hmac(VectorSeed8606);
    const uchar *key = hmac.compute(SessionKey);
    QVERIFY(key);

    // Right after enable: b ^ key[0], then (b ^ key[1]) + the first enciphered byte.
    QByteArray header("\x12\x34\x56\x78\x9A\xBC");
    QVERIFY(cipher.encrypt(bytes(header), header.size()));
    QCOMPARE(quint8(header[0]), quint8(0x12 ^ key[0]));
    // The sum wraps at 256 through quint8.
    QCOMPARE(quint8(header[1]), quint8((0x34 ^ key[1]) + quint8(header[0])));

    // Headers 2 to 4 use key bytes 6-11, 12-17 and 18, 19, 0, 1, 2, 3.
    quint8 previous = quint8(header[5]);
    // Each header uses six key bytes and the index wraps at 20, so the fourth header runs from 18
    // through the wrap to 3.
    const QList<QList<int>> indexes = {
        {6, 7, 8, 9, 10, 11}, {12, 13, 14, 15, 16, 17}, {18, 19, 0, 1, 2, 3}};
    for (const QList<int> &expected : indexes) {
        QByteArray next(6, '\x5C');
        QVERIFY(cipher.encrypt(bytes(next), next.size()));
        for (int n = 0; n < 6; ++n) {
            // Undoes the rule: subtract the previous enciphered byte modulo 256, then xor the
            // plain 0x5C. Example: previous 0xF0 and byte 0x10 give 0x20, and 0x20 ^ 0x5C = 0x7C.
            const quint8 usedKeyByte = quint8(quint8(next[n]) - previous) ^ 0x5C;
            QCOMPARE(usedKeyByte, key[expected[n]]);
            // The previous enciphered byte carries over from one header to the next, starting from
            // the first header's last byte.
            previous = quint8(next[n]);
        }
    }
}

void TestWorldEncryptor::shortBuffers8606()
{
    WorldEncryptor243 cipher(VectorSeed8606);
    // Enabled with the same key, this cipher shows what an untouched state gives.
    WorldEncryptor243 fresh(VectorSeed8606);
    QVERIFY(cipher.enableEncryption(SessionKey));
    QVERIFY(fresh.enableEncryption(SessionKey));

    // Too short to be a header: untouched, and the state does not move.
    QByteArray five("\x01\x02\x03\x04\x05");
    // Refusing a short buffer is not a failure: the call returns true.
    QVERIFY(cipher.encrypt(bytes(five), five.size()));
    QCOMPARE(five, QByteArray("\x01\x02\x03\x04\x05"));
    QByteArray three("\x01\x02\x03");
    QVERIFY(cipher.decrypt(bytes(three), three.size()));
    QCOMPARE(three, QByteArray("\x01\x02\x03"));

    // A whole packet: only its 6 header bytes change, as they would on a fresh cipher.
    QByteArray packet(50, '\x77');
    QByteArray header(6, '\x77');
    QVERIFY(cipher.encrypt(bytes(packet), packet.size()));
    QVERIFY(fresh.encrypt(bytes(header), header.size()));
    QCOMPARE(packet.left(6), header);
    QCOMPARE(packet.mid(6), QByteArray(44, '\x77'));
    QByteArray incoming("\x10\x20\x30\x40\x50\x60");
    QByteArray incomingFresh = incoming;
    QVERIFY(cipher.decrypt(bytes(incoming), incoming.size()));
    // The fresh cipher gets only 4 bytes, so the match proves that a 6-byte decrypt also changes
    // just 4 bytes.
    QVERIFY(fresh.decrypt(bytes(incomingFresh), 4));
    QCOMPARE(incoming, incomingFresh);
    QCOMPARE(incoming.mid(4), QByteArray("\x50\x60"));

    // The outgoing rule undone by the incoming rule with the same key, 4 bytes per call.
    WorldEncryptor243 sender(VectorSeed8606);
    WorldEncryptor243 receiver(VectorSeed8606);
    QVERIFY(sender.enableEncryption(SessionKey));
    QVERIFY(receiver.enableEncryption(SessionKey));
    // 24 bytes: four 6-byte headers going out and six 4-byte headers coming back. Key index and
    // previous byte carry across calls, so the cuts need not line up.
    const QByteArray plain =
        QByteArray::fromHex("000A3700000000080001FFFF0000EE0012340000C8C9CACB");
    const QByteArray enciphered = inPieces(sender, true, plain, {6});
    QVERIFY(enciphered != plain);
    QCOMPARE(inPieces(receiver, false, enciphered, {4}), plain);
}

void TestWorldEncryptor::splitHeader12340()
{
    WorldEncryptor335 whole(VectorSeedServerToClient, VectorSeedClientToServer);
    WorldEncryptor335 split(VectorSeedServerToClient, VectorSeedClientToServer);
    QVERIFY(whole.enableEncryption(SessionKey));
    QVERIFY(split.enableEncryption(SessionKey));
    // Five bytes read as 1 + 4 must decrypt like one 5-byte call; three rounds check that the
    // stream stays in step afterwards.
    const QByteArray header("\x80\x01\x02\xEE\x01");
    for (int round = 0; round < 3; ++round) {
        QCOMPARE(inPieces(split, false, header, {1, 4}), inPieces(whole, false, header, {5}));
    }
}

void TestWorldEncryptor::reenableRestarts_data()
{
    QTest::addColumn<int>("build");
    QTest::newRow("8606") << 8606;
    QTest::newRow("12340") << 12340;
}

void TestWorldEncryptor::reenableRestarts()
{
    QFETCH(int, build);
    const auto cipher = makeCipher(build);
    // The explicit lengths keep the embedded zero bytes.
    const QByteArray out("\x00\x08\xDC\x01\x00\x00", 6);
    const QByteArray in("\x00\x06\xDD\x01", 4);

    QVERIFY(cipher->enableEncryption(SessionKey));
    const QByteArray firstOut = inPieces(*cipher, true, out, {6});
    const QByteArray firstIn = inPieces(*cipher, false, in, {4});
    // A second pass differs, so the state did move; the later matches therefore prove a restart.
    QVERIFY(inPieces(*cipher, true, out, {6}) != firstOut);

    // Whether or not it was disabled in between.
    for (const bool disableFirst : {false, true}) {
        if (disableFirst)
            cipher->disableEncryption();
        // Enabling again with the same key restarts both directions from the start.
        QVERIFY(cipher->enableEncryption(SessionKey));
        QVERIFY(cipher->isEnabled());
        QCOMPARE(inPieces(*cipher, true, out, {6}), firstOut);
        QCOMPARE(inPieces(*cipher, false, in, {4}), firstIn);
    }
}

void TestWorldEncryptor::disable_data()
{
    QTest::addColumn<int>("build");
    QTest::newRow("8606 forgets its key") << 8606;
    QTest::newRow("12340 keeps its streams") << 12340;
}

void TestWorldEncryptor::disable()
{
    QFETCH(int, build);
    const auto cipher = makeCipher(build);
    // The twin gets the same steps but is never disabled.
    const auto twin = makeCipher(build);
    QVERIFY(!cipher->isEnabled());
    QVERIFY(cipher->enableEncryption(SessionKey));
    QVERIFY(twin->enableEncryption(SessionKey));
    QByteArray header(6, '\x01');
    QVERIFY(cipher->encrypt(bytes(header), header.size()));
    QVERIFY(twin->encrypt(bytes(header = QByteArray(6, '\x01')), header.size()));

    LogSpy spy;
    cipher->disableEncryption();
    QVERIFY(!cipher->isEnabled());
    QByteArray next(6, '\x02');
    QByteArray twinNext = next;
    const bool ok = cipher->encrypt(bytes(next), next.size());
    QVERIFY(twin->encrypt(bytes(twinNext), twinNext.size()));
    // The row names state the split: the 243 cipher drops its key, while the 335 cipher keeps
    // running.
    if (build == 8606) {
        QVERIFY(!ok);
        QCOMPARE(next, QByteArray(6, '\x02'));
        QVERIFY(spy.contains(QStringLiteral("world_sockets"),
                             QStringLiteral("Header cipher used without a key"), QtCriticalMsg));
    } else {
        // The socket does not call it while off; the keystream simply stays where it was.
        QVERIFY(ok);
        // Equal to the twin, so disabling neither reset nor advanced the 335 streams.
        QCOMPARE(next, twinNext);
    }
}

void TestWorldEncryptor::refusedInput_data()
{
    QTest::addColumn<int>("build");
    QTest::addColumn<QByteArray>("seed");
    QTest::addColumn<QByteArray>("sessionKey");
    QTest::addColumn<QString>("logged");

    for (const int build : {8606, 12340}) {
        // For the 335 cipher, the seed under test sits in the client-to-server position.
        const QByteArray seed = build == 8606 ? VectorSeed8606 : VectorSeedClientToServer;
        QTest::addRow("%d, session key of 39 bytes", build)
            << build << seed << SessionKey.left(39) << QStringLiteral("Session key has 39 bytes");
        QTest::addRow("%d, session key of 41 bytes", build)
            << build << seed << (SessionKey + 'x') << QStringLiteral("Session key has 41 bytes");
        QTest::addRow("%d, no session key", build)
            << build << seed << QByteArray() << QStringLiteral("Session key has 0 bytes");
        // The seed length is checked when enabling, as an HMAC key, not at construction.
        QTest::addRow("%d, seed of 15 bytes", build)
            << build << seed.left(15) << SessionKey << QStringLiteral("HMAC key has 15 bytes");
    }
}

void TestWorldEncryptor::refusedInput()
{
    QFETCH(int, build);
    QFETCH(QByteArray, seed);
    QFETCH(QByteArray, sessionKey);
    QFETCH(QString, logged);

    std::unique_ptr<WorldEncryptor> cipher;
    if (build == 8606)
        cipher = std::make_unique<WorldEncryptor243>(seed);
    else
        cipher = std::make_unique<WorldEncryptor335>(VectorSeedServerToClient, seed);
    // A cipher that was on goes off: never on with the old keys, never half-keyed.
    if (seed.size() == 16)
        QVERIFY(cipher->enableEncryption(SessionKey));

    LogSpy spy;
    QVERIFY(!cipher->enableEncryption(sessionKey));
    QVERIFY(!cipher->isEnabled());
    // Exactly one message, a critical one, carrying the reason and its byte count.
    QCOMPARE(spy.entries().size(), 1);
    QCOMPARE(spy.entries().first().type, QtCriticalMsg);
    QVERIFY2(spy.entries().first().message.contains(logged),
             qPrintable(spy.entries().first().message));
    QByteArray header(6, '\x03');
    // An off cipher refuses and leaves the bytes as they were.
    QVERIFY(!cipher->encrypt(bytes(header), header.size()));
    QCOMPARE(header, QByteArray(6, '\x03'));
}

void TestWorldEncryptor::failedStepsLeaveTheCipherOff_data()
{
    QTest::addColumn<int>("build");
    QTest::addColumn<bool>("wasOn");
    for (const int build : {8606, 12340}) {
        QTest::addRow("%d, first enable", build) << build << false;
        QTest::addRow("%d, enable again", build) << build << true;
    }
}

// Every libcrypto step of an enable, failed in turn: a logged failure that leaves the cipher off
// and refusing to work, and a later clean enable that works as if nothing had happened.
void TestWorldEncryptor::failedStepsLeaveTheCipherOff()
{
    QFETCH(int, build);
    QFETCH(bool, wasOn);

    const auto cipher = makeCipher(build);
    // failNthCheck(step) fails the step-th libcrypto check of the enable. The walk ends at the
    // first step beyond the number of checks an enable makes, where enabling succeeds.
    int step = 1;
    for (;; ++step) {
        // Bounds the loop in case enabling never succeeds under injection.
        QVERIFY2(step < 100, "the walk does not end");
        if (wasOn)
            QVERIFY(cipher->enableEncryption(SessionKey));
        LogSpy spy;
        LibCrypto::failNthCheck(step);
        const bool enabled = cipher->enableEncryption(SessionKey);
        // Cleared before any check, so the re-enable on the next pass and the fresh cipher below
        // run without injected failures.
        LibCrypto::failNthCheck(0);
        if (enabled) {
            QCOMPARE(libcryptoFailures(spy), 0);
            break;
        }
        QCOMPARE(libcryptoFailures(spy), 1);
        QVERIFY(!cipher->isEnabled());
        QByteArray header(6, '\x04');
        QVERIFY(!cipher->encrypt(bytes(header), header.size()));
        QVERIFY(!cipher->decrypt(bytes(header), header.size()));
        QCOMPARE(header, QByteArray(6, '\x04'));
    }
    // The first success must come late: at least 4 failing steps for 8606 and at least 10 for
    // 12340.
    QVERIFY(step > (build == 8606 ? 4 : 10));

    QVERIFY(cipher->isEnabled());
    const auto fresh = makeCipher(build);
    QVERIFY(fresh->enableEncryption(SessionKey));
    const QByteArray header("\x00\x04\xDC\x01\x00\x00", 6);
    // The earlier failures leave no trace: both directions match a cipher that never failed.
    QCOMPARE(inPieces(*cipher, true, header, {6}), inPieces(*fresh, true, header, {6}));
    QCOMPARE(inPieces(*cipher, false, header, {4}), inPieces(*fresh, false, header, {4}));
}

// The world socket reaches the slots by their signatures.
void TestWorldEncryptor::slotsBySignature()
{
    const QMetaObject &meta = WorldEncryptor::staticMetaObject;
    // Exactly two methods are declared beyond QObject's.
    QCOMPARE(meta.methodCount() - meta.methodOffset(), 2);
    // No properties of its own.
    QCOMPARE(meta.propertyCount(), meta.propertyOffset());
    const QMetaMethod enable = meta.method(meta.methodOffset());
    QCOMPARE(enable.methodType(), QMetaMethod::Slot);
    QCOMPARE(enable.methodSignature(), QByteArray("enableEncryption(QByteArray)"));
    // The parameter name as moc recorded it.
    QCOMPARE(enable.parameterNames(), QList<QByteArray>{"sessionkey"});
    const QMetaMethod disable = meta.method(meta.methodOffset() + 1);
    QCOMPARE(disable.methodType(), QMetaMethod::Slot);
    QCOMPARE(disable.methodSignature(), QByteArray("disableEncryption()"));
    // The subclasses add no methods, so calls by name land on the two base slots.
    QCOMPARE(WorldEncryptor243::staticMetaObject.methodCount(), meta.methodCount());
    QCOMPARE(WorldEncryptor335::staticMetaObject.methodCount(), meta.methodCount());

    for (const int build : {8606, 12340}) {
        const auto cipher = makeCipher(build);
        bool enabled = false;
        // invokeMethod returns false when no method matches the name and argument types;
        // Q_RETURN_ARG receives the slot's bool.
        QVERIFY(QMetaObject::invokeMethod(cipher.get(), "enableEncryption", Qt::DirectConnection,
                                          Q_RETURN_ARG(bool, enabled),
                                          Q_ARG(QByteArray, SessionKey)));
        QVERIFY(enabled);
        QVERIFY(cipher->isEnabled());
        QVERIFY(QMetaObject::invokeMethod(cipher.get(), "disableEncryption", Qt::DirectConnection));
        QVERIFY(!cipher->isEnabled());
    }
}

TIRALO_TEST_MAIN(TestWorldEncryptor)
#include "tst_worldencryptor.moc"
