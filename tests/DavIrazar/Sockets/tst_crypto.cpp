/*
 * Qt Test cases for the big-number, SHA-1, HMAC-SHA1 and RC4 helpers. Small adapters in the
 * anonymous namespace turn QByteArrays into little-endian numbers and back, digests into hex, and
 * byte runs into keystream output. Table-driven rows check known answers, some of them read from a
 * vector file. Other cases check that input is refused after a finish, that invalid values spread,
 * and that refusals are logged. useEveryHelper runs one chain through every helper, and
 * everyFailedStepIsLogged repeats that chain while LibCrypto::failNthCheck forces each checked
 * call to fail in turn, counting logged failures with LogSpy.
 */
#include "Sockets/BigInteger.h"
#include "Sockets/LibCrypto_p.h"
#include "Sockets/Rc4Stream.h"
#include "Sockets/Sha1Hasher.h"
#include "Sockets/Sha1Hmac.h"
#include "support/LogSpy.h"
#include "support/TestEnvironment.h"

#include <QFile>
#include <QSet>

#include <algorithm>
#include <numeric>
#include <vector>

namespace {

// Copies the number's little-endian bytes into a QByteArray. An invalid number, for which
// toBytesLE gives null, yields an empty array.
QByteArray exported(const BigInteger &number)
{
    const uchar *bytes = number.toBytesLE();
    return bytes ? QByteArray(reinterpret_cast<const char *>(bytes), number.byteCount())
                 : QByteArray();
}

// Builds a number from little-endian bytes: for example 01 02 gives 1 + 2*256 = 513.
BigInteger fromLE(const QByteArray &bytes)
{
    BigInteger number;
    number.setBytesLE(reinterpret_cast<const uchar *>(bytes.constData()), bytes.size());
    return number;
}

// Reads hex written most significant byte first, as in the vector file and SrpModulus, by
// reversing the decoded bytes into little-endian order.
BigInteger fromBE(const QByteArray &hex)
{
    QByteArray bytes = QByteArray::fromHex(hex);
    std::reverse(bytes.begin(), bytes.end());
    return fromLE(bytes);
}

// Every caller reads the digest only after finish().
QByteArray sha1Hex(Sha1Hasher &hasher)
{
    return QByteArray(reinterpret_cast<const char *>(hasher.digest()), Sha1Hasher::DigestLength)
        .toHex();
}

// Runs data through the stream in consecutive pieces of the given sizes, so a split run can be
// compared with a single call. data is taken by value, and the changed copy is returned, or an
// empty array if any process call fails. The piece sizes are expected to add up to data's size.
QByteArray keystream(Rc4Stream &stream, QByteArray data, const QList<int> &pieces)
{
    auto *bytes = reinterpret_cast<uchar *>(data.data());
    for (const int piece : pieces) {
        if (!stream.process(piece, bytes))
            return {};
        // Each piece starts where the last one ended, so the stream must carry its state across
        // calls.
        bytes += piece;
    }
    return data;
}

// Counts the critical messages in the default category that match "libcrypto call", the text
// logged for a failed libcrypto call.
int libcryptoFailures(const LogSpy &spy)
{
    return spy.count(QStringLiteral("default"), QStringLiteral("libcrypto call"), QtCriticalMsg);
}

// The SRP modulus, written big-endian in hex and read through fromBE.
const QByteArray SrpModulus = "894B645E89E1535BBDAD5B8B290650530801B18EBFBF5E8FAB3C82872A3E9BB7";
// The SHA-1 digest of no input, expected wherever nothing reaches the hasher.
const QByteArray EmptySha1 = "da39a3ee5e6b4b0d3255bfef95601890afd80709";

// One pass through every helper, stopping at the first failed step.
bool useEveryHelper()
{
    const BigInteger modulus = fromBE(SrpModulus);
    BigInteger exponent;
    // 152 bits is the SRP private value size also used in randomBits_data.
    if (!exponent.setRandom(152))
        return false;
    const BigInteger power = BigInteger(7).powMod(exponent, modulus);
    // Copies are taken before + and * because the left operand is overwritten with the result (see
    // arithmetic), which keeps power intact for hashing.
    BigInteger sum = BigInteger(power) + BigInteger(3);
    BigInteger product = BigInteger(sum) * power;
    const BigInteger difference = BigInteger(product) - sum;
    // The arithmetic chain is checked only at its end, because an invalid value spreads through +
    // and -, as libcryptoFailuresAreLogged shows.
    if (!difference.isValid() || !exported(difference).size())
        return false;
    Sha1Hasher hasher;
    // Hashes both raw bytes and numbers, so both add paths and the finish step run.
    if (!hasher.addData("abc", 3) || !hasher.addNumbers({&power, &difference}) || !hasher.finish())
        return false;
    // 16 bytes is the shortest key the hmac rows accept.
    Sha1Hmac hmac(QByteArray(16, 'k'));
    // The MAC result becomes the RC4 key, chaining one helper's output into the next.
    const uchar *key = hmac.compute(QByteArray(40, 's'));
    if (!key)
        return false;
    Rc4Stream stream;
    uchar data[8] = {};
    return stream.setKey(key) && stream.process(int(sizeof data), data);
}

} // namespace

// The hashing, big-number and RC4 helpers, checked against known answers and on their failures.
class TestCrypto : public QObject
{
    Q_OBJECT
private slots:
    void bytesLE_data();
    void bytesLE();
    void randomBits_data();
    void randomBits();
    void arithmetic_data();
    void arithmetic();
    void powMod_data();
    void powMod();
    void srpPublicValue_data();
    void srpPublicValue();
    void sha1_data();
    void sha1();
    void sha1OneDigestPerHasher();
    void hmac_data();
    void hmac();
    void rc4_data();
    void rc4();
    void rc4UsesTheWholeKey();
    void libcryptoFailuresAreLogged();
    void everyFailedStepIsLogged();
};

void TestCrypto::bytesLE_data()
{
    QTest::addColumn<QByteArray>("input");
    QTest::addColumn<QByteArray>("exported");
    QTest::addColumn<qint64>("value"); // -1: not a 32-bit value

    // 32 bytes with a zero top byte: the export drops that byte, leaving 31, and the value does
    // not fit in 32 bits.
    QByteArray highZero(32, '\x5A');
    highZero[31] = 0;
    QTest::newRow("0x01 0x02 is 513")
        << QByteArray("\x01\x02") << QByteArray("\x01\x02") << qint64(513);
    QTest::newRow("255") << QByteArray("\xFF") << QByteArray("\xFF") << qint64(255);
    QTest::newRow("256") << QByteArray("\x00\x01", 2) << QByteArray("\x00\x01", 2) << qint64(256);
    // 01 00 00 00 is 1; the zero high bytes count neither in byteCount nor in the export.
    QTest::newRow("high zeros dropped")
        << QByteArray("\x01\x00\x00\x00", 4) << QByteArray("\x01") << qint64(1);
    QTest::newRow("32 bytes, last zero") << highZero << highZero.left(31) << qint64(-1);
    // Zero exports to no bytes at all, whether it came from 32 zero bytes or from none.
    QTest::newRow("32 zero bytes") << QByteArray(32, '\0') << QByteArray() << qint64(0);
    QTest::newRow("no bytes") << QByteArray() << QByteArray() << qint64(0);
    QTest::newRow("largest word") << QByteArray("\xFF\xFF\xFF\xFF")
                                  << QByteArray("\xFF\xFF\xFF\xFF") << qint64(0xFFFFFFFF);
}

void TestCrypto::bytesLE()
{
    QFETCH(QByteArray, input);
    QFETCH(QByteArray, exported);
    QFETCH(qint64, value);

    const BigInteger number = fromLE(input);
    QVERIFY(number.isValid());
    QCOMPARE(number.byteCount(), exported.size());
    QCOMPARE(::exported(number), exported);
    // Only rows that fit in 32 bits also check toUInt32, and check that a number built from the
    // word exports the same bytes.
    if (value >= 0) {
        QCOMPARE(qint64(number.toUInt32()), value);
        const BigInteger word{quint32(value)};
        QCOMPARE(word.byteCount(), exported.size());
        QCOMPARE(::exported(word), exported);
    }
}

void TestCrypto::randomBits_data()
{
    QTest::addColumn<int>("bits");
    QTest::newRow("1") << 1;
    QTest::newRow("32 (world client seed)") << 32;
    QTest::newRow("152 (SRP private value)") << 152;
}

void TestCrypto::randomBits()
{
    QFETCH(int, bits);
    QSet<QByteArray> seen;
    // 64 draws, each of which must be odd and exactly bits long.
    for (int draw = 0; draw < 64; ++draw) {
        BigInteger number;
        QVERIFY(number.setRandom(bits));
        const QByteArray bytes = exported(number);
        // For example, 152 bits gives 19 bytes and 1 bit gives 1 byte.
        QCOMPARE(bytes.size(), (bits + 7) / 8);
        QVERIFY2(bytes.front() & 1, "odd");
        // Exactly bits long: bit bits - 1 set, nothing above it.
        const auto top = quint8(bytes.back());
        // For 152 bits the shift is 151 % 8 = 7, so the last byte must be 0x80 or more.
        QCOMPARE(top >> ((bits - 1) % 8), 1);
        if (bits == 32) {
            QVERIFY(number.toUInt32() >= 0x80000000u);
            QVERIFY(number.toUInt32() & 1);
        }
        seen.insert(bytes);
    }
    // One bit allows a single odd value, so only sizes of 32 bits and up can be expected to give
    // more than 60 distinct values.
    if (bits >= 32)
        QVERIFY2(seen.size() > 60, "draws repeat");
}

void TestCrypto::arithmetic_data()
{
    QTest::addColumn<quint32>("left");
    QTest::addColumn<quint32>("right");
    QTest::addColumn<char>("op");
    QTest::addColumn<QByteArray>("magnitude");
    QTest::addColumn<bool>("negative");

    QTest::newRow("sum") << 5u << 7u << '+' << QByteArray("\x0C") << false;
    // 0xFFFFFFFF + 1 = 0x100000000, which is four zero bytes and then 01, little-endian.
    QTest::newRow("sum carries") << 0xFFFFFFFFu << 1u << '+' << QByteArray("\0\0\0\0\x01", 5)
                                 << false;
    QTest::newRow("difference") << 10u << 3u << '-' << QByteArray("\x07") << false;
    // 3 - 10 gives a magnitude of 7, with the sign reported apart by isNegative.
    QTest::newRow("difference of a larger number")
        << 3u << 10u << '-' << QByteArray("\x07") << true;
    // A zero result exports empty and is not negative.
    QTest::newRow("difference zero") << 9u << 9u << '-' << QByteArray() << false;
    // 0xFFFFFFFF squared is 0xFFFFFFFE00000001, shown here low byte first.
    QTest::newRow("product") << 0xFFFFFFFFu << 0xFFFFFFFFu << '*'
                             << QByteArray("\x01\0\0\0\xFE\xFF\xFF\xFF", 8) << false;
    QTest::newRow("product with zero") << 12345u << 0u << '*' << QByteArray() << false;
}

void TestCrypto::arithmetic()
{
    QFETCH(quint32, left);
    QFETCH(quint32, right);
    QFETCH(char, op);
    QFETCH(QByteArray, magnitude);
    QFETCH(bool, negative);

    BigInteger x(left);
    const BigInteger y(right);
    const BigInteger result = op == '+' ? x + y : op == '-' ? x - y : x * y;
    QVERIFY(result.isValid());
    QCOMPARE(exported(result), magnitude);
    QCOMPARE(result.isNegative(), negative);
    // The left operand holds the result as well; the right one is untouched.
    QCOMPARE(exported(x), magnitude);
    QCOMPARE(x.isNegative(), negative);
    QCOMPARE(y.toUInt32(), right);

    // Working on a copy leaves the original alone.
    BigInteger original(left);
    BigInteger copy(original);
    // The returned value is discarded; only the effect on copy matters.
    copy + y;
    QCOMPARE(original.toUInt32(), left);
}

void TestCrypto::powMod_data()
{
    QTest::addColumn<quint32>("base");
    QTest::addColumn<quint32>("subtract"); // the base is base - subtract, possibly negative
    QTest::addColumn<quint32>("exponent");
    QTest::addColumn<quint32>("modulus");
    QTest::addColumn<quint32>("expected");

    // 4^3 = 64 = 5*11 + 9.
    QTest::newRow("small") << 4u << 0u << 3u << 11u << 9u;
    // The base is 3 - 10 = -7, and (-7)^3 = -343 = -32*11 + 9, so the result lands in 0..modulus-1
    // and not below zero.
    QTest::newRow("negative base") << 3u << 10u << 3u << 11u << 9u;
    // (-3)^3 = -27 = -3*10 + 3.
    QTest::newRow("negative base, even modulus") << 0u << 3u << 3u << 10u << 3u;
    QTest::newRow("even modulus") << 3u << 0u << 4u << 10u << 1u;
    QTest::newRow("base above modulus") << 25u << 0u << 1u << 11u << 3u;
    QTest::newRow("exponent zero") << 5u << 0u << 0u << 11u << 1u;
    // Every value is 0 mod 1.
    QTest::newRow("modulus one") << 5u << 0u << 3u << 1u << 0u;
    QTest::newRow("large") << 0xFFFFFFFFu << 0u << 0xFFFFFFFFu << 0xFFFFFFFBu << 0x400u;
}

void TestCrypto::powMod()
{
    QFETCH(quint32, base);
    QFETCH(quint32, subtract);
    QFETCH(quint32, exponent);
    QFETCH(quint32, modulus);
    QFETCH(quint32, expected);

    BigInteger value(base);
    // Subtracting in place makes value negative on rows where subtract exceeds base.
    value - BigInteger(subtract);
    const BigInteger e(exponent);
    const BigInteger m(modulus);
    // Kept to confirm that powMod leaves its base unchanged, as the checks on e and m do for the
    // other operands.
    const QByteArray before = exported(value);

    const BigInteger result = value.powMod(e, m);
    QVERIFY(result.isValid());
    QVERIFY(!result.isNegative());
    QCOMPARE(result.toUInt32(), expected);
    QCOMPARE(exported(value), before);
    QCOMPARE(e.toUInt32(), exponent);
    QCOMPARE(m.toUInt32(), modulus);

    // The same as for the value plus the modulus.
    BigInteger shifted(value);
    // Adds m in place; a base congruent mod m must give the same power.
    shifted + m;
    QCOMPARE(shifted.powMod(e, m).toUInt32(), expected);
}

void TestCrypto::srpPublicValue_data()
{
    QTest::addColumn<QByteArray>("privateValue");
    QTest::addColumn<QByteArray>("publicValue");
    QFile file(
        QStringLiteral(TIRALO_TEST_DATA_DIR "/vectors/srp6_internal/calculate_A_values.txt"));
    QVERIFY(file.open(QIODevice::ReadOnly));
    int line = 0;
    while (!file.atEnd()) {
        // simplified() trims and collapses whitespace, so only lines with exactly two fields
        // become rows, and blank or other lines are skipped.
        const QList<QByteArray> fields = file.readLine().simplified().split(' ');
        ++line;
        if (fields.size() == 2)
            QTest::addRow("row %d", line) << fields[0] << fields[1];
    }
}

// 7^a mod N at full size, in and out through little-endian bytes.
void TestCrypto::srpPublicValue()
{
    QFETCH(QByteArray, privateValue);
    QFETCH(QByteArray, publicValue);

    const BigInteger result = BigInteger(7).powMod(fromBE(privateValue), fromBE(SrpModulus));
    QVERIFY(result.isValid());
    QByteArray expected = QByteArray::fromHex(publicValue);
    // The vector is big-endian hex; reversing it and dropping trailing zero bytes matches how
    // exported omits high zeros.
    std::reverse(expected.begin(), expected.end());
    while (!expected.isEmpty() && expected.back() == '\0')
        expected.chop(1);
    QCOMPARE(exported(result), expected);
}

void TestCrypto::sha1_data()
{
    QTest::addColumn<QByteArray>("data");
    QTest::addColumn<QByteArrayList>("numbersLE"); // hashed after data, by addNumbers
    QTest::addColumn<QByteArray>("digest");

    QTest::newRow("nothing") << QByteArray() << QByteArrayList() << EmptySha1;
    QTest::newRow("abc") << QByteArray("abc") << QByteArrayList()
                         << QByteArray("a9993e364706816aba3e25717850c26c9cd0d89d");
    QTest::newRow("long") << QByteArray(1000, 'a') << QByteArrayList()
                          << QByteArray("291e9a6c66994949b57ba5e650361e98fc36b1ba");
    // A zero number contributes no bytes, so the digest stays that of no input.
    QTest::newRow("zero number adds nothing")
        << QByteArray() << QByteArrayList{QByteArray(32, '\0')} << EmptySha1;
    // "b\0\0" is hashed as "b" alone, so a, b and c together give the digest of "abc".
    QTest::newRow("numbers in order, minimal width")
        << QByteArray("a") << QByteArrayList{QByteArray("b\0\0", 3), QByteArray("c")}
        << QByteArray("a9993e364706816aba3e25717850c26c9cd0d89d");
    // 513 is hashed as the bytes 01 02, low byte first.
    QTest::newRow("513 as two bytes") << QByteArray() << QByteArrayList{QByteArray("\x01\x02")}
                                      << QByteArray("0ca623e2855f2c75c842ad302fe820e41b4d197d");
}

void TestCrypto::sha1()
{
    QFETCH(QByteArray, data);
    QFETCH(QByteArrayList, numbersLE);
    QFETCH(QByteArray, digest);

    std::vector<BigInteger> numbers;
    for (const QByteArray &bytes : numbersLE)
        numbers.push_back(fromLE(bytes));
    Sha1Hasher hasher;
    QVERIFY(hasher.addData(data.constData(), data.size()));
    for (const BigInteger &number : numbers)
        QVERIFY(hasher.addNumbers({&number}));
    QVERIFY(hasher.finish());
    QCOMPARE(sha1Hex(hasher), digest);

    // One call with the whole list gives the same; a null pointer ends the list.
    Sha1Hasher together;
    QVERIFY(together.addData(data.constData(), data.size()));
    std::vector<const BigInteger *> list;
    for (const BigInteger &number : numbers)
        list.push_back(&number);
    // ignored follows the null in each list, so the digest would change if hashing went on past
    // the null.
    const BigInteger ignored(1234);
    // Rows without numbers make no list call at all.
    if (list.size() == 2)
        QVERIFY(together.addNumbers({list[0], list[1], nullptr, &ignored}));
    else if (list.size() == 1)
        QVERIFY(together.addNumbers({list[0], nullptr, &ignored}));
    QVERIFY(together.finish());
    QCOMPARE(sha1Hex(together), digest);
}

void TestCrypto::sha1OneDigestPerHasher()
{
    LogSpy spy;
    Sha1Hasher hasher;
    QVERIFY(hasher.addData("xyz", 3));
    // reset discards "xyz", so the digest is that of no input.
    QVERIFY(hasher.reset());
    QVERIFY(hasher.finish());
    QCOMPARE(sha1Hex(hasher), EmptySha1);

    // Adding after the finish is refused and keeps the digest.
    QVERIFY(!hasher.addData("abc", 3));
    QVERIFY(!hasher.finish());
    QCOMPARE(sha1Hex(hasher), EmptySha1);
    // Across both refused calls the spy sees one critical "already finished" message.
    QCOMPARE(
        spy.count(QStringLiteral("default"), QStringLiteral("already finished"), QtCriticalMsg), 1);
}

void TestCrypto::hmac_data()
{
    QTest::addColumn<QByteArray>("key");
    QTest::addColumn<QByteArray>("data");
    QTest::addColumn<QByteArray>("digest"); // empty: the key is refused

    QTest::newRow("text") << QByteArray("0123456789ABCDEF")
                          << QByteArray("what do ya want for nothing?")
                          << QByteArray("e7ea6928ab82df84ce74ff213a2d6f6d8f64d817");
    QTest::newRow("only the first 16 key bytes count")
        << QByteArray("0123456789ABCDEF-and-more") << QByteArray("what do ya want for nothing?")
        << QByteArray("e7ea6928ab82df84ce74ff213a2d6f6d8f64d817");
    QByteArray counting(16, '\0');
    // The key bytes are 0, 1, ..., 15.
    std::iota(counting.begin(), counting.end(), 0);
    QTest::newRow("empty message")
        << counting << QByteArray() << QByteArray("5433122f77bcf8a4d9b874b4149823ef5b7c207e");
    // 15 bytes, one short of the 16 that the other rows use, is refused.
    QTest::newRow("key too short") << QByteArray(15, 'k') << QByteArray("x") << QByteArray();
}

void TestCrypto::hmac()
{
    QFETCH(QByteArray, key);
    QFETCH(QByteArray, data);
    QFETCH(QByteArray, digest);

    LogSpy spy;
    Sha1Hmac mac(key);
    const uchar *result = mac.compute(data);
    // An empty expected digest marks the refused-key row: compute gives null, and the short key's
    // length is logged.
    if (digest.isEmpty()) {
        QVERIFY(!result);
        QVERIFY(spy.contains(QStringLiteral("default"), QStringLiteral("HMAC key has 15 bytes"),
                             QtCriticalMsg));
        return;
    }
    QVERIFY(result);
    QCOMPARE(QByteArray(reinterpret_cast<const char *>(result), Sha1Hmac::DigestLength).toHex(),
             digest);
}

void TestCrypto::rc4_data()
{
    QTest::addColumn<QList<int>>("pieces");
    QTest::newRow("4 at once") << QList<int>{4};
    QTest::newRow("1 then 3") << QList<int>{1, 3};
    QTest::newRow("byte by byte") << QList<int>{1, 1, 1, 1};
    QTest::newRow("with an empty piece") << QList<int>{2, 0, 2};
}

void TestCrypto::rc4()
{
    QFETCH(QList<int>, pieces);

    // A known answer with a 3-byte key: the stream keys with the length it was built for.
    Rc4Stream reference(3);
    QVERIFY(reference.setKey(reinterpret_cast<const uchar *>("Key")));
    QCOMPARE(keystream(reference, QByteArray("Plaintext"), {9}).toHex(),
             QByteArray("bbf316e8d940af0ad3"));

    // Two streams with the same key agree however the bytes are split, and run on across calls.
    const QByteArray key(Rc4Stream::DefaultKeyLength, '\x42');
    Rc4Stream whole;
    Rc4Stream split;
    QVERIFY(whole.setKey(reinterpret_cast<const uchar *>(key.constData())));
    QVERIFY(split.setKey(reinterpret_cast<const uchar *>(key.constData())));
    const QByteArray data("\x10\x20\x30\x40");
    // Three rounds check that the keystream keeps running across calls, since each round's output
    // must still match.
    for (int round = 0; round < 3; ++round) {
        const QByteArray expected = keystream(whole, data, {4});
        QCOMPARE(keystream(split, data, pieces), expected);
        // Rules out a stream that passes data through unchanged.
        QVERIFY(expected != data);
    }

    // Enciphering and deciphering are the same; a new key restarts the keystream.
    Rc4Stream back;
    QVERIFY(back.setKey(reinterpret_cast<const uchar *>(key.constData())));
    // Rekeying whole restarts it on the same keystream as the fresh back stream, so the second
    // pass undoes the first.
    QVERIFY(whole.setKey(reinterpret_cast<const uchar *>(key.constData())));
    QCOMPARE(keystream(back, keystream(whole, data, {4}), pieces), data);
}

void TestCrypto::rc4UsesTheWholeKey()
{
    // Keys that differ only in their last byte: a stream keyed with 16 bytes would not notice.
    QByteArray first(Rc4Stream::DefaultKeyLength, '\x11');
    QByteArray second = first;
    second[Rc4Stream::DefaultKeyLength - 1] = '\x12';
    Rc4Stream a;
    Rc4Stream b;
    QVERIFY(a.setKey(reinterpret_cast<const uchar *>(first.constData())));
    QVERIFY(b.setKey(reinterpret_cast<const uchar *>(second.constData())));
    const QByteArray zeros(16, '\0');
    // Enciphering zeros yields the raw keystream, so differing outputs show that the last key byte
    // was used.
    QVERIFY(keystream(a, zeros, {16}) != keystream(b, zeros, {16}));
}

void TestCrypto::libcryptoFailuresAreLogged()
{
    LogSpy spy;

    // A zero modulus is refused by libcrypto itself.
    const BigInteger result = BigInteger(5).powMod(BigInteger(3), BigInteger(0));
    QVERIFY(!result.isValid());
    QCOMPARE(result.byteCount(), 0);
    QVERIFY(!result.toBytesLE());
    // The zero modulus logs one libcrypto failure.
    QCOMPARE(libcryptoFailures(spy), 1);

    // The invalid value spreads instead of turning into a number.
    BigInteger sum(result);
    sum + BigInteger(1);
    QVERIFY(!sum.isValid());
    Sha1Hasher hasher;
    QVERIFY(!hasher.addNumbers({&sum}));
    QVERIFY(!hasher.finish());
    // Still one: the refusals that follow log no new libcrypto failure.
    QCOMPARE(libcryptoFailures(spy), 1);

    // A random value of no bits cannot have its top bit set.
    BigInteger random;
    QVERIFY(!random.setRandom(0));
    QVERIFY(!random.isValid());
    QCOMPARE(libcryptoFailures(spy), 2);
    QVERIFY(spy.contains(QStringLiteral("default"), QStringLiteral("BN_priv_rand_ex failed"),
                         QtCriticalMsg));

    // A fresh value makes the number usable again.
    QVERIFY(random.setRandom(8));
    QVERIFY(random.isValid());

    // An RC4 stream without a key does nothing.
    Rc4Stream stream;
    uchar data[4] = {1, 2, 3, 4};
    QVERIFY(!stream.process(4, data));
    // The refused call leaves the data as it was.
    QCOMPARE(data[0], uchar(1));
}

void TestCrypto::everyFailedStepIsLogged()
{
    // The chain must pass without injection first; otherwise every later step would look like a
    // failure.
    QVERIFY(useEveryHelper());
    int step = 1;
    // Step n makes the nth checked libcrypto call fail. Once n exceeds the number of checked
    // calls, the run succeeds and the walk stops.
    for (;; ++step) {
        // Bounds the loop in case the run never succeeds.
        QVERIFY2(step < 200, "the walk does not end");
        LogSpy spy;
        LibCrypto::failNthCheck(step);
        const bool succeeded = useEveryHelper();
        // Injection is switched off before the checks, so a failing QCOMPARE cannot leave it on
        // for later tests.
        LibCrypto::failNthCheck(0);
        if (succeeded) {
            QCOMPARE(libcryptoFailures(spy), 0);
            break;
        }
        // Each injected failure must make the chain return false with exactly one logged libcrypto
        // failure.
        QCOMPARE(libcryptoFailures(spy), 1);
    }
    // Numbers, digest, MAC and RC4: dozens of checked calls, each one a clean failure.
    QVERIFY(step > 20);
}

TIRALO_TEST_MAIN(TestCrypto)
#include "tst_crypto.moc"
