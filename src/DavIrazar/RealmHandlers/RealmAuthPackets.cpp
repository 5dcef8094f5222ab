/*
 * Builds the client's two realm sign-in packets and reads the server's challenge reply, working
 * only on byte arrays and RealmPacket. blockFault then tests the copied block's lengths and
 * numbers before any SRP6 arithmetic uses them. The handler calls these in the order of the
 * exchange: logonChallenge, readChallengeReply, blockFault, logonProof.
 */
#include "RealmAuthPackets.h"

#include "BigInteger.h"
#include "RealmCmd.h"
#include "Srp6.h"

#include <QtEndian>

#include <algorithm>
#include <cstring>

namespace RealmAuthPackets {

namespace {

QByteArray bytesOf(const quint8 *data, int size)
{
    return QByteArray(reinterpret_cast<const char *>(data), size);
}

} // namespace

QByteArray localeCode(const QString &localeName)
{
    // Example: "de_DE" becomes "deDE", keeps four bytes and is reversed to "EDed"; "C" is padded
    // with three NULs and reversed, so the NULs come first.
    QByteArray name = localeName.toLocal8Bit();
    const int underscore = name.indexOf('_');
    if (underscore >= 0)
        name.remove(underscore, 1);
    QByteArray code = name.left(4);
    code.append(QByteArray(4 - code.size(), '\0'));
    std::reverse(code.begin(), code.end());
    return code;
}

RealmPacket logonChallenge(const QByteArray &account, quint16 build, const QString &localeName,
                           const QHostAddress &localAddress)
{
    bool isIpv4 = false;
    const quint32 ipv4 = localAddress.toIPv4Address(&isIpv4);
    // Cut to kMaxAccountLength, so the name's length byte fits and the size stays at most 30 + 225
    // = 255.
    const QByteArray name = account.left(kMaxAccountLength);

    RealmPacket packet;
    packet.setCmd(RealmCmd::CMD_AUTH_LOGON_CHALLENGE);
    // The size counts the 30 fixed bytes that follow it plus the name.
    packet << quint8(0) << quint16(30 + name.size());
    packet << "WoW";
    packet << quint8(2) << quint8(4) << quint8(3) << build;
    packet << "68x"
           << "XSO";
    packet << localeCode(localeName) << kChallengeTimezone;
    // Written little-endian, so the address's octets appear in reverse order.
    packet << (isIpv4 ? ipv4 : quint32(0));
    packet << quint8(name.size()) << name;
    return packet;
}

RealmPacket logonProof(const QByteArray &A, const QByteArray &M1)
{
    RealmPacket packet;
    packet.setCmd(RealmCmd::CMD_AUTH_LOGON_PROOF);
    packet << A << M1 << QByteArray(Srp6::kDigestLength, '\0') << quint8(0) << quint8(0);
    return packet;
}

ChallengeReply readChallengeReply(const QByteArray &body)
{
    // One unused byte, the result, then the block on success.
    ChallengeReply reply;
    // Fewer than two bytes hold no result: hasResult stays false.
    if (body.size() < 2)
        return reply;
    reply.hasResult = true;
    reply.result = quint8(body.at(1));
    // A non-zero result returns without a block; success needs 2 + 115 = 117 bytes, else hasBlock
    // stays false.
    if (reply.result != 0 || body.size() < 2 + int(sizeof(sAuthLogonChallenge_S)))
        return reply;
    std::memcpy(&reply.block, body.constData() + 2, sizeof(sAuthLogonChallenge_S));
    reply.hasBlock = true;
    return reply;
}

QString blockFault(const sAuthLogonChallenge_S &block)
{
    if (block.g_len != 1)
        return QStringLiteral("g length ") + QString::number(block.g_len);
    if (block.N_len != Srp6::kValueLength)
        return QStringLiteral("N length ") + QString::number(block.N_len);
    // N is little-endian, so N[0] is its lowest byte and its low bit tells whether N is odd.
    const BigInteger N = Srp6::fromLE(bytesOf(block.N, Srp6::kValueLength));
    if (!N.isValid() || N.byteCount() == 0 || (block.N[0] & 1) == 0)
        return QStringLiteral("N even or zero");
    const BigInteger B = Srp6::fromLE(bytesOf(block.B, Srp6::kValueLength));
    // B to the power 1 modulo N is B mod N; a zero remainder, which has no bytes, means B is a
    // multiple of N.
    const BigInteger remainder = B.powMod(BigInteger(1), N);
    if (!remainder.isValid())
        return QStringLiteral("B unusable");
    if (remainder.byteCount() == 0)
        return QStringLiteral("B a multiple of N");
    return {};
}

} // namespace RealmAuthPackets
