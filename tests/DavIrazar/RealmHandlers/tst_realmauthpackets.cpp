/*
 * Checks the realm login packets against fixed bytes: the logon challenge built by
 * RealmAuthPackets::logonChallenge, the locale code and upper-cased account text it carries, the
 * logon proof, and the reading of the server's challenge reply along with its block checks. wire()
 * flattens each built packet into its command byte plus its data, so comparisons cover every byte
 * sent. Challenge goldens come from hex files under the test data directory. replyBody() assembles
 * reply bodies with chosen length fields, so each block fault can be hit on its own.
 */
#include "AccountText.h"
#include "RealmAuthPackets.h"
#include "RealmCmd.h"
#include "support/SrpVectors.h"
#include "support/TestEnvironment.h"

#include <QFile>

namespace {

QByteArray golden(const QString &name)
{
    QFile file(QStringLiteral(TIRALO_TEST_DATA_DIR "/realm/") + name);
    // An unreadable file gives an empty array, which challengeGolden rejects before any
    // comparison.
    if (!file.open(QIODevice::ReadOnly))
        return {};
    // The hex file may span lines and hold spaces: simplified() folds all whitespace into single
    // spaces and replace() drops them before fromHex.
    return QByteArray::fromHex(file.readAll().simplified().replace(' ', ""));
}

QByteArray wire(const RealmPacket &packet)
{
    // The command byte goes first, so offsets in the tests count from it; for example, byte 0 of
    // the proof is 0x01.
    return QByteArray(1, char(packet.cmd())) + packet.data();
}

// A challenge reply body (after the command byte) with result 0 and the given block fields.
QByteArray replyBody(const QByteArray &B, quint8 gLen, quint8 nLen, const QByteArray &N)
{
    // The second of the two leading bytes is the result, as the 0005 row of challengeReply_data
    // shows. g is always 7, and N and the two filler fields always take their full 32, 32 and 16
    // bytes whatever gLen and nLen say, so a declared length can be made wrong without moving any
    // later field.
    QByteArray body = QByteArray::fromHex("0000") + B;
    body += char(gLen);
    body += char(7);
    body += char(nLen);
    body += N + QByteArray(32, '\x33') + QByteArray(16, '\x44');
    body += char(0); // security flags
    return body;
}

} // namespace

// The realm login's packet builders and readers, byte for byte.
class TestRealmAuthPackets : public QObject
{
    Q_OBJECT
private slots:
    void challengeGolden_data();
    void challengeGolden();
    void challengeSizeFollowsAccount();
    void challengeWithoutIpv4();
    void localeCode_data();
    void localeCode();
    void accountText_data();
    void accountText();
    void proofLayout();
    void challengeReply_data();
    void challengeReply();
    void blockFault_data();
    void blockFault();
};

void TestRealmAuthPackets::challengeGolden_data()
{
    QTest::addColumn<quint16>("build");
    QTest::addColumn<QString>("file");
    QTest::newRow("8606") << quint16(8606) << "logon_challenge_8606.hex";
    QTest::newRow("12340") << quint16(12340) << "logon_challenge_12340.hex";
}

void TestRealmAuthPackets::challengeGolden()
{
    QFETCH(quint16, build);
    QFETCH(QString, file);
    const QByteArray expected = golden(file);
    QVERIFY(!expected.isEmpty());
    // The locale field comes from the default QLocale, so the goldens match only while that
    // default matches the one they were written under.
    const RealmPacket packet = RealmAuthPackets::logonChallenge(
        AccountText::toWire(QStringLiteral("test")), build, QLocale().name(),
        QHostAddress(QStringLiteral("127.0.0.1")));
    QCOMPARE(packet.cmd(), int(RealmCmd::CMD_AUTH_LOGON_CHALLENGE));
    QCOMPARE(wire(packet).toHex(' '), expected.toHex(' '));
}

void TestRealmAuthPackets::challengeSizeFollowsAccount()
{
    // A maximum-length account gives 34 fixed bytes plus 225 account bytes, so kMaxAccountLength
    // is 225 here.
    const QByteArray account(RealmAuthPackets::kMaxAccountLength, 'A');
    const QByteArray bytes = wire(RealmAuthPackets::logonChallenge(
        account, 12340, QStringLiteral("en_US"), QHostAddress(QStringLiteral("127.0.0.2"))));
    QCOMPARE(bytes.size(), 34 + 225);
    // Bytes 2 and 3 are a little-endian size counting everything after byte 3: 259 − 4 = 255,
    // which still fits in the low byte.
    QCOMPARE(quint8(bytes.at(2)), quint8(255));
    QCOMPARE(quint8(bytes.at(3)), quint8(0));
    // Byte 33 holds the account length, and the account follows at 34 with no terminator, as the
    // total size shows.
    QCOMPARE(quint8(bytes.at(33)), quint8(225));
    QCOMPARE(bytes.mid(29, 4), QByteArray::fromHex("0200007F"));
    QCOMPARE(bytes.mid(34), account);
}

void TestRealmAuthPackets::challengeWithoutIpv4()
{
    const QByteArray bytes = wire(RealmAuthPackets::logonChallenge(
        "A", 8606, QStringLiteral("en_US"), QHostAddress(QStringLiteral("::1"))));
    // An address with no IPv4 form leaves the four address bytes zero instead of failing.
    QCOMPARE(bytes.mid(29, 4), QByteArray(4, '\0'));
}

void TestRealmAuthPackets::localeCode_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<QByteArray>("code");
    // The code drops the first underscore, takes the first four characters, reverses them and pads
    // with zeros in front: en_US → enUS → SUne, de → ed → two zeros then ed, and zh_Hans_CN → zhHa
    // → aHhz.
    QTest::newRow("en_US") << "en_US" << QByteArray("SUne");
    QTest::newRow("ru_RU") << "ru_RU" << QByteArray("URur");
    QTest::newRow("short, no underscore") << "de" << QByteArray("\0\0ed", 4);
    QTest::newRow("C") << "C" << QByteArray("\0\0\0C", 4);
    QTest::newRow("only the first underscore goes") << "zh_Hans_CN" << QByteArray("aHhz");
    QTest::newRow("empty") << "" << QByteArray(4, '\0');
}

void TestRealmAuthPackets::localeCode()
{
    QFETCH(QString, name);
    QFETCH(QByteArray, code);
    QCOMPARE(RealmAuthPackets::localeCode(name), code);
}

void TestRealmAuthPackets::accountText_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<QByteArray>("bytes");
    QTest::newRow("lower case") << "test" << QByteArray("TEST");
    QTest::newRow("mixed with digits") << "Player1:x" << QByteArray("PLAYER1:X");
    // Full case mapping: one letter may become two.
    QTest::newRow("sharp s") << QStringLiteral("stra\u00DFe") << QByteArray("STRASSE");
    // The output is UTF-8, so É is the two bytes C3 89.
    QTest::newRow("accented") << QStringLiteral("\u00E9t\u00E9") << QByteArray("\xC3\x89T\xC3\x89");
    QTest::newRow("empty") << "" << QByteArray();
}

void TestRealmAuthPackets::accountText()
{
    QFETCH(QString, text);
    QFETCH(QByteArray, bytes);
    QCOMPARE(AccountText::toWire(text), bytes);
}

void TestRealmAuthPackets::proofLayout()
{
    const QByteArray A(32, '\xAA');
    const QByteArray M1(20, '\x11');
    const RealmPacket packet = RealmAuthPackets::logonProof(A, M1);
    const QByteArray bytes = wire(packet);
    // 75 bytes: the command 0x01, then A in 32 bytes and M1 in 20, then 22 zero bytes that the
    // builder fills.
    QCOMPARE(bytes.size(), 75);
    QCOMPARE(bytes.at(0), '\x01');
    QCOMPARE(bytes.mid(1, 32), A);
    QCOMPARE(bytes.mid(33, 20), M1);
    QCOMPARE(bytes.mid(53), QByteArray(22, '\0'));
}

void TestRealmAuthPackets::challengeReply_data()
{
    QTest::addColumn<QByteArray>("body");
    QTest::addColumn<bool>("hasResult");
    QTest::addColumn<int>("result");
    QTest::addColumn<bool>("hasBlock");
    // whole is 118 bytes: 2 leading bytes, 32 of B, gLen, g, nLen, 32 of N, the 32 and 16 filler
    // bytes and one flags byte.
    const QByteArray whole = replyBody(QByteArray(32, '\x11'), 1, 32, SrpVectors::modulus());
    QTest::newRow("empty") << QByteArray() << false << 0 << false;
    // A read past the end is never taken for result 0.
    QTest::newRow("no result byte") << QByteArray(1, '\0') << false << 0 << false;
    QTest::newRow("result 5") << QByteArray::fromHex("0005") << true << 5 << false;
    QTest::newRow("result 0, nothing more") << QByteArray::fromHex("0000") << true << 0 << false;
    // 2 + 114 stops one byte before the end of the 16-byte field, so the result is still read but
    // the block is not.
    QTest::newRow("result 0, one byte short") << whole.left(2 + 114) << true << 0 << false;
    QTest::newRow("whole") << whole << true << 0 << true;
}

void TestRealmAuthPackets::challengeReply()
{
    QFETCH(QByteArray, body);
    QFETCH(bool, hasResult);
    QFETCH(int, result);
    QFETCH(bool, hasBlock);
    const RealmAuthPackets::ChallengeReply reply = RealmAuthPackets::readChallengeReply(body);
    QCOMPARE(reply.hasResult, hasResult);
    // The result is compared even when hasResult is false, so a missing result must leave it at 0.
    QCOMPARE(int(reply.result), result);
    QCOMPARE(reply.hasBlock, hasBlock);
    if (hasBlock) {
        // The block keeps N as the raw bytes in the order they were sent.
        QCOMPARE(QByteArray(reinterpret_cast<const char *>(reply.block.N), 32),
                 SrpVectors::modulus());
        QCOMPARE(reply.block.g[0], quint8(7));
    }
}

void TestRealmAuthPackets::blockFault_data()
{
    QTest::addColumn<QByteArray>("body");
    QTest::addColumn<QString>("fault");
    const QByteArray N = SrpVectors::modulus();
    const QByteArray B(32, '\x11');
    QTest::newRow("ordinary") << replyBody(B, 1, 32, N) << QString();
    // Wrong declared lengths still parse, since blockFault asserts hasBlock on every row, and the
    // fault text names the bad value.
    QTest::newRow("g length 2") << replyBody(B, 2, 32, N) << "g length 2";
    QTest::newRow("g length 0") << replyBody(B, 0, 32, N) << "g length 0";
    QTest::newRow("N length 31") << replyBody(B, 1, 31, N) << "N length 31";
    QByteArray even = N;
    // Clearing bit 0 of byte 0 is expected to make N even, so the check reads byte 0 as the least
    // significant.
    even[0] = char(even.at(0) & 0xFE);
    QTest::newRow("N even") << replyBody(B, 1, 32, even) << "N even or zero";
    QTest::newRow("N zero") << replyBody(B, 1, 32, QByteArray(32, '\0')) << "N even or zero";
    // A B of zero and a B equal to N are both zero modulo N, so they give the same fault.
    QTest::newRow("B zero") << replyBody(QByteArray(32, '\0'), 1, 32, N) << "B a multiple of N";
    QTest::newRow("B equal to N") << replyBody(N, 1, 32, N) << "B a multiple of N";
}

void TestRealmAuthPackets::blockFault()
{
    QFETCH(QByteArray, body);
    QFETCH(QString, fault);
    const RealmAuthPackets::ChallengeReply reply = RealmAuthPackets::readChallengeReply(body);
    QVERIFY(reply.hasBlock);
    // An empty QString means the block has no fault.
    QCOMPARE(RealmAuthPackets::blockFault(reply.block), fault);
}

TIRALO_TEST_MAIN(TestRealmAuthPackets)
#include "tst_realmauthpackets.moc"
