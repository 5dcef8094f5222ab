#include "BigInteger.h"
#include "RealmLogonProof.h"
#include "RealmLogonProof_p.h"
#include "Srp6.h"
#include "support/LogSpy.h"
#include "support/SrpVectors.h"
#include "support/TestEnvironment.h"

#include <functional>

using Values = RealmLogonProofBuilder::Values;

namespace {

const QByteArray N = SrpVectors::modulus();
const QByteArray g = SrpVectors::generator();

// A server account from the verifier vectors, with the server's secret b and public B.
struct Server
{
    QByteArray account;
    QByteArray password;
    QByteArray salt;
    QByteArray v;
    QByteArray b;
    QByteArray B;

    RealmLogonProof::Challenge challenge() const { return {B, g, N, salt}; }

    // The server's view of a client's A: the key it derives and the M1 it expects, computed from
    // its verifier rather than from the password.
    QByteArray key(const QByteArray &A) const
    {
        const BigInteger modulus = Srp6::fromLE(N);
        const QByteArray u = Srp6::computeU(A, B);
        BigInteger base = Srp6::fromLE(v).powMod(Srp6::fromLE(u), modulus);
        base = base * Srp6::fromLE(A);
        return Srp6::sessionKey(Srp6::fixedLE(base.powMod(Srp6::fromLE(b), modulus), 32));
    }
    QByteArray expectedM1(const QByteArray &A) const
    {
        return Srp6::computeM1(N, g, account, salt, A, B, key(A));
    }
};

Server server(int row = 0, const QByteArray &b = QByteArray(32, '\x5B'))
{
    const QList<SrpVectors::Row> rows =
        SrpVectors::load(QStringLiteral("srp6_internal/calculate_v_values.txt"));
    const QList<QByteArray> &c = rows.at(row).columns;
    Server s{c[0], c[1], SrpVectors::le(c[2], 32), SrpVectors::le(c[3], 32), b, {}};
    const BigInteger modulus = Srp6::fromLE(N);
    BigInteger B(Srp6::kMultiplier);
    B = B * Srp6::fromLE(s.v);
    B = B + Srp6::fromLE(g).powMod(Srp6::fromLE(b), modulus);
    s.B = Srp6::fixedLE(B.powMod(BigInteger(1), modulus), 32);
    return s;
}

// Deterministic 19-byte secrets with the top bit set.
QByteArray secret(quint32 n)
{
    QByteArray bytes(19, '\x3C');
    for (int i = 0; i < 4; ++i)
        bytes[i] = char(n >> (8 * i));
    bytes[18] = char(0x80 | 0x3C);
    return bytes;
}

using Condition = std::function<bool(const Values &)>;

// The first deterministic secret whose proof has the given zero byte.
QByteArray findSecret(const Server &s, const Condition &condition)
{
    for (quint32 n = 1; n < 20000; ++n) {
        const Values values =
            RealmLogonProofBuilder::compute(s.challenge(), s.account, s.password, secret(n));
        if (values.isValid() && condition(values))
            return secret(n);
    }
    return {};
}

} // namespace

// The proof builder: the server accepts its proof, and the redraw loop avoids every value whose
// minimal-width form would differ from its fixed-width one.
class TestRealmLogonProof : public QObject
{
    Q_OBJECT
private slots:
    void serverAcceptsTheProof_data();
    void serverAcceptsTheProof();
    void injectedSecretBypassesTheRedraw();
    void ambiguousSecretIsDrawnAgain_data();
    void ambiguousSecretIsDrawnAgain();
    void endlessAmbiguityGivesUp();
    void failedDrawGivesNoProof();
};

void TestRealmLogonProof::serverAcceptsTheProof_data()
{
    QTest::addColumn<int>("row");
    QTest::addColumn<QByteArray>("b");
    QTest::newRow("ordinary") << 0 << QByteArray(32, '\x5B');
    QTest::newRow("other account") << 5 << QByteArray(32, '\x77');
    // The server's own values with a zero top byte: still fixed width on both sides.
    QByteArray smallB(32, '\x19');
    smallB[31] = 0;
    QTest::newRow("b with a zero top byte") << 3 << smallB;
}

void TestRealmLogonProof::serverAcceptsTheProof()
{
    QFETCH(int, row);
    QFETCH(QByteArray, b);
    const Server s = server(row, b);
    const RealmLogonProof proof = RealmLogonProof::build(s.challenge(), s.account, s.password);
    QVERIFY(proof.isValid());
    QCOMPARE(proof.A().size(), 32);
    QCOMPARE(proof.sessionKey().toHex(), s.key(proof.A()).toHex());
    QCOMPARE(proof.M1().toHex(), s.expectedM1(proof.A()).toHex());
    QCOMPARE(proof.M2().toHex(),
             Srp6::computeM2(proof.A(), proof.M1(), proof.sessionKey()).toHex());
    QVERIFY(proof.A().at(31) != '\0');
    QVERIFY(proof.sessionKey().at(39) != '\0');
    QVERIFY(proof.M1().at(19) != '\0');
}

void TestRealmLogonProof::injectedSecretBypassesTheRedraw()
{
    const Server s = server();
    const QByteArray a = findSecret(s, [](const Values &v) { return v.A.at(31) == '\0'; });
    QVERIFY(!a.isEmpty());
    const Values values = RealmLogonProofBuilder::compute(s.challenge(), s.account, s.password, a);
    QVERIFY(values.isValid());
    QVERIFY(values.isAmbiguous());
    // Kept as it came out, and still a proof the server accepts.
    QCOMPARE(values.A, Srp6::computeA(a, g, N));
    QCOMPARE(values.A.size(), 32);
    QCOMPARE(values.K.toHex(), s.key(values.A).toHex());
    QCOMPARE(values.M1.toHex(), s.expectedM1(values.A).toHex());
}

void TestRealmLogonProof::ambiguousSecretIsDrawnAgain_data()
{
    QTest::addColumn<int>("condition");
    QTest::newRow("A top byte") << 0;
    QTest::newRow("S low byte") << 1;
    QTest::newRow("K last byte") << 2;
    QTest::newRow("M1 last byte") << 3;
}

void TestRealmLogonProof::ambiguousSecretIsDrawnAgain()
{
    QFETCH(int, condition);
    const Condition conditions[] = {
        [](const Values &v) { return v.A.at(31) == '\0'; },
        [](const Values &v) { return v.S.at(0) == '\0'; },
        [](const Values &v) { return v.K.at(39) == '\0'; },
        [](const Values &v) { return v.M1.at(19) == '\0'; },
    };
    const Server s = server();
    const QByteArray bad = findSecret(s, conditions[condition]);
    QVERIFY(!bad.isEmpty());
    const QByteArray good = findSecret(s, [](const Values &v) { return !v.isAmbiguous(); });

    QList<QByteArray> draws{bad, good};
    const RealmLogonProof proof = RealmLogonProofBuilder::build(
        s.challenge(), s.account, s.password, [&draws] { return draws.takeFirst(); });
    QVERIFY(proof.isValid());
    QCOMPARE(proof.draws(), 2);
    QCOMPARE(proof.A(), Srp6::computeA(good, g, N));
    QCOMPARE(proof.M1().toHex(), s.expectedM1(proof.A()).toHex());
}

void TestRealmLogonProof::endlessAmbiguityGivesUp()
{
    // B = k v mod N makes S zero for every secret: no draw can help, and the loop must end.
    Server s = server();
    BigInteger kv(Srp6::kMultiplier);
    kv = kv * Srp6::fromLE(s.v);
    s.B = Srp6::fixedLE(kv.powMod(BigInteger(1), Srp6::fromLE(N)), 32);
    LogSpy spy;
    const RealmLogonProof proof = RealmLogonProof::build(s.challenge(), s.account, s.password);
    QVERIFY(!proof.isValid());
    QCOMPARE(proof.draws(), RealmLogonProof::kMaxDraws);
    QVERIFY(spy.contains(QStringLiteral("handlers"), QStringLiteral("No unambiguous logon proof"),
                         QtCriticalMsg));
}

void TestRealmLogonProof::failedDrawGivesNoProof()
{
    const Server s = server();
    const RealmLogonProof proof = RealmLogonProofBuilder::build(
        s.challenge(), s.account, s.password, [] { return QByteArray(); });
    QVERIFY(!proof.isValid());
    QVERIFY(proof.A().isEmpty());
    QVERIFY(proof.sessionKey().isEmpty());
}

TIRALO_TEST_MAIN(TestRealmLogonProof)
#include "tst_realmlogonproof.moc"
