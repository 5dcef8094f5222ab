/*
 * Checks each SRP6 step in Srp6 against rows of vector files loaded through SrpVectors, one
 * data-driven test per step. table() adds the columns, loads the file, aborts when it yields no
 * rows and adds one row per vector tagged with its line and an edge mark, and each fill lambda
 * converts the text columns with le, digest or raw. Several tests also compute the Width::Minimal
 * form and require it to equal the fixed-width result exactly when the relevant 32-byte value has
 * a nonzero top byte. serverS derives the server's S separately so the session key rows are fed
 * through a second chain, and the last test requires empty results for inputs of the wrong width.
 */
#include "BigInteger.h"
#include "Srp6.h"
#include "support/SrpVectors.h"
#include "support/TestEnvironment.h"

using SrpVectors::digest;
using SrpVectors::le;
using SrpVectors::raw;

namespace {

const QByteArray N = SrpVectors::modulus();
const QByteArray g = SrpVectors::generator();

// One _data table per vector file: every row, named by its upstream line.
QList<SrpVectors::Row> addRows(const char *file, std::initializer_list<const char *> columns)
{
    // QTest needs the columns declared before any row is added.
    for (const char *column : columns)
        QTest::addColumn<QByteArray>(column);
    const QList<SrpVectors::Row> rows = SrpVectors::load(QString::fromLatin1(file));
    // qFatal stops the whole run, so a missing file cannot pass as an empty table.
    if (rows.isEmpty())
        qFatal("vector file %s missing or unreadable", file);
    return rows;
}

template<typename Fill>
void table(const char *file, std::initializer_list<const char *> columns, Fill fill)
{
    const QList<SrpVectors::Row> rows = addRows(file, columns);
    for (const SrpVectors::Row &row : rows) {
        // Rows are tagged "line N", plus " (edge)" for edge rows; sessionKeyFromServerChain
        // matches these tags by exact text.
        QTestData &data = QTest::addRow("line %d%s", row.line, row.edge ? " (edge)" : "");
        fill(data, row.columns);
    }
}

// The server's half, written independently of the client code under test: B = k v + g^b mod N,
// S = (A v^u)^b mod N with u = SHA1(A, B) over 32-byte values.
QByteArray serverS(const QByteArray &A, const QByteArray &v, const QByteArray &b)
{
    const BigInteger modulus = Srp6::fromLE(N);
    // k is 3 in this derivation.
    BigInteger B(3);
    B = B * Srp6::fromLE(v);
    B = B + Srp6::fromLE(g).powMod(Srp6::fromLE(b), modulus);
    // A power of 1 mod N reduces k v + g^b into range before it is fixed to 32 bytes for u.
    B = B.powMod(BigInteger(1), modulus);
    const QByteArray u = Srp6::computeU(A, Srp6::fixedLE(B, 32));
    BigInteger base = Srp6::fromLE(v).powMod(Srp6::fromLE(u), modulus);
    base = base * Srp6::fromLE(A);
    // S is returned fixed at 32 bytes little-endian, so a zero low-order byte shows as S.at(0).
    return Srp6::fixedLE(base.powMod(Srp6::fromLE(b), modulus), 32);
}

} // namespace

// The SRP6 steps against vectors from an independent implementation that real clients match.
class TestSrp6 : public QObject
{
    Q_OBJECT
private slots:
    void everyEdgeRowIsCopied_data();
    void everyEdgeRowIsCopied();
    void u_data();
    void u();
    void x_data();
    void x();
    void xWithSalt_data();
    void xWithSalt();
    void clientS_data();
    void clientS();
    void interleave_data();
    void interleave();
    void sessionKeyFromServerChain_data();
    void sessionKeyFromServerChain();
    void m1_data();
    void m1();
    void m2_data();
    void m2();
    void wrongWidthsGiveNothing();
};

void TestSrp6::everyEdgeRowIsCopied_data()
{
    QTest::addColumn<QString>("file");
    for (const char *file :
         {"srp6_internal/calculate_u_values.txt", "srp6_internal/calculate_M1_values.txt",
          "srp6_internal/calculate_x_salt_values.txt",
          "srp6_internal/calculate_session_key_values.txt"})
        QTest::newRow(file) << QString::fromLatin1(file);
}

void TestSrp6::everyEdgeRowIsCopied()
{
    QFETCH(QString, file);
    // Each edge line listed for the file must appear among the loaded rows, and each file must
    // yield at least 12 rows.
    const QList<int> edges = SrpVectors::edgeLines(file);
    QVERIFY(!edges.isEmpty());
    QList<int> copied;
    const QList<SrpVectors::Row> rows = SrpVectors::load(file);
    for (const SrpVectors::Row &row : rows)
        copied.append(row.line);
    for (const int line : edges)
        QVERIFY2(copied.contains(line), qPrintable(QString::number(line)));
    QVERIFY(rows.size() >= 12);
}

void TestSrp6::u_data()
{
    table("srp6_internal/calculate_u_values.txt", {"A", "B", "expected"},
          [](QTestData &data, const QList<QByteArray> &c) {
              data << le(c[0], 32) << le(c[1], 32) << digest(c[2]);
          });
}

void TestSrp6::u()
{
    QFETCH(QByteArray, A);
    QFETCH(QByteArray, B);
    QFETCH(QByteArray, expected);
    QCOMPARE(Srp6::computeU(A, B).toHex(), expected.toHex());
    // The minimal-width form parts company exactly where B has a zero top byte.
    QCOMPARE(Srp6::computeU(A, B, Srp6::Width::Minimal) == expected, B.at(31) != '\0');
}

void TestSrp6::x_data()
{
    const QByteArray salt =
        le("CAC94AF32D817BA64B13F18FDEDEF92AD4ED7EF7AB0E19E9F2AE13C828AEAF57", 32);
    table("srp6_internal/calculate_x_values.txt", {"salt", "account", "password", "expected"},
          [salt](QTestData &data, const QList<QByteArray> &c) {
              data << salt << c[0] << c[1] << digest(c[2]);
          });
}

void TestSrp6::x()
{
    QFETCH(QByteArray, salt);
    QFETCH(QByteArray, account);
    QFETCH(QByteArray, password);
    QFETCH(QByteArray, expected);
    QCOMPARE(Srp6::computeX(salt, account, password).toHex(), expected.toHex());
    // The minimal-width x equals the vector only when the salt's byte at index 31 is nonzero.
    QCOMPARE(Srp6::computeX(salt, account, password, Srp6::Width::Minimal) == expected,
             salt.at(31) != '\0');
}

void TestSrp6::xWithSalt_data()
{
    table("srp6_internal/calculate_x_salt_values.txt", {"salt", "account", "password", "expected"},
          [](QTestData &data, const QList<QByteArray> &c) {
              data << le(c[0], 32) << QByteArray("USERNAME123") << QByteArray("PASSWORD123")
                   << digest(c[1]);
          });
}

void TestSrp6::xWithSalt()
{
    // Reuses x(): the table has the same four column names and types, so its QFETCH calls read
    // this row.
    x();
}

void TestSrp6::clientS_data()
{
    table("srp6_internal/calculate_client_S_values.txt", {"B", "a", "x", "u", "expected"},
          [](QTestData &data, const QList<QByteArray> &c) {
              data << le(c[0], 32) << le(c[1], 0) << digest(c[2]) << digest(c[3]) << le(c[4], 32);
          });
}

void TestSrp6::clientS()
{
    QFETCH(QByteArray, B);
    QFETCH(QByteArray, a);
    QFETCH(QByteArray, x);
    QFETCH(QByteArray, u);
    QFETCH(QByteArray, expected);
    QCOMPARE(Srp6::computeClientS(B, g, N, a, x, u).toHex(), expected.toHex());
}

void TestSrp6::interleave_data()
{
    table("srp6_internal/calculate_interleaved_values.txt", {"S", "expected"},
          [](QTestData &data, const QList<QByteArray> &c) { data << raw(c[0]) << raw(c[1]); });
}

void TestSrp6::interleave()
{
    QFETCH(QByteArray, S);
    QFETCH(QByteArray, expected);
    QCOMPARE(Srp6::sessionKey(S).toHex(), expected.toHex());
}

void TestSrp6::sessionKeyFromServerChain_data()
{
    QTest::addColumn<bool>("zeroLowByte");
    table("srp6_internal/calculate_session_key_values.txt", {"A", "v", "b", "expected"},
          [](QTestData &data, const QList<QByteArray> &c) {
              const QByteArray S = serverS(raw(c[0]), raw(c[1]), raw(c[2]));
              // zeroLowByte is worked out from serverS when the table is built, so the test can
              // check which rows really have the case.
              data << (!S.isEmpty() && S.at(0) == '\0') << raw(c[0]) << raw(c[1]) << raw(c[2])
                   << raw(c[3]);
          });
}

void TestSrp6::sessionKeyFromServerChain()
{
    QFETCH(bool, zeroLowByte);
    QFETCH(QByteArray, A);
    QFETCH(QByteArray, v);
    QFETCH(QByteArray, b);
    QFETCH(QByteArray, expected);
    const QByteArray S = serverS(A, v, b);
    QCOMPARE(S.size(), 32);
    // The rows that exercise the rule for S's low zero bytes must really have one.
    const QString tag = QString::fromLatin1(QTest::currentDataTag());
    // Fails if either tagged row loses its zero low byte of S, or if any other row has one.
    QCOMPARE(zeroLowByte, tag == "line 174 (edge)" || tag == "line 818 (edge)");
    QCOMPARE(Srp6::sessionKey(S).toHex(), expected.toHex());
}

void TestSrp6::m1_data()
{
    table("srp6_internal/calculate_M1_values.txt", {"account", "K", "A", "B", "salt", "expected"},
          [](QTestData &data, const QList<QByteArray> &c) {
              data << c[0] << raw(c[1]) << le(c[2], 32) << le(c[3], 32) << le(c[4], 32)
                   << digest(c[5]);
          });
}

void TestSrp6::m1()
{
    QFETCH(QByteArray, account);
    QFETCH(QByteArray, K);
    QFETCH(QByteArray, A);
    QFETCH(QByteArray, B);
    QFETCH(QByteArray, salt);
    QFETCH(QByteArray, expected);
    QCOMPARE(Srp6::computeM1(N, g, account, salt, A, B, K).toHex(), expected.toHex());
    // The minimal form of M1 agrees only when both B and the salt have nonzero top bytes; a zero
    // top byte in either changes the hash.
    QCOMPARE(Srp6::computeM1(N, g, account, salt, A, B, K, Srp6::Width::Minimal) == expected,
             B.at(31) != '\0' && salt.at(31) != '\0');
}

void TestSrp6::m2_data()
{
    table("srp6_internal/calculate_M2_values.txt", {"A", "M1", "K", "expected"},
          [](QTestData &data, const QList<QByteArray> &c) {
              data << le(c[0], 32) << digest(c[1]) << raw(c[2]) << digest(c[3]);
          });
}

void TestSrp6::m2()
{
    QFETCH(QByteArray, A);
    QFETCH(QByteArray, M1);
    QFETCH(QByteArray, K);
    QFETCH(QByteArray, expected);
    QCOMPARE(Srp6::computeM2(A, M1, K).toHex(), expected.toHex());
}

void TestSrp6::wrongWidthsGiveNothing()
{
    const QByteArray v32(32, '\x11');
    const QByteArray v31(31, '\x11');
    const QByteArray d20(20, '\x22');
    const QByteArray k40(40, '\x33');
    // Each call gets one argument of the wrong size, a 31-byte value, a two-byte g, a 39-byte key
    // or an empty a, and must return an empty result.
    QVERIFY(Srp6::computeU(v31, v32).isEmpty());
    QVERIFY(Srp6::computeX(v31, "A", "B").isEmpty());
    QVERIFY(Srp6::sessionKey(v31).isEmpty());
    QVERIFY(Srp6::computeM1(N, QByteArray(2, '\x07'), "A", v32, v32, v32, k40).isEmpty());
    QVERIFY(Srp6::computeM2(v32, d20, k40.left(39)).isEmpty());
    QVERIFY(Srp6::computeClientS(v32, g, N, QByteArray(), d20, d20).isEmpty());
    // A value wider than the field does not fit.
    QVERIFY(Srp6::fixedLE(Srp6::fromLE(QByteArray(33, '\x01')), 32).isEmpty());
    // fixedLE pads to the field width at the high end: 0x0102 at width 4 becomes bytes 02 01 00
    // 00.
    QCOMPARE(Srp6::fixedLE(BigInteger(0x0102), 4), QByteArray::fromHex("02010000"));
}

TIRALO_TEST_MAIN(TestSrp6)
#include "tst_srp6.moc"
