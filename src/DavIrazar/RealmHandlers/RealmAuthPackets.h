#pragma once

#include "RealmAuthTypes.h"
#include "RealmPacket.h"

#include <QByteArray>
#include <QHostAddress>
#include <QString>

// Builders and readers of the realm login's packets, free of any connection so the exact bytes
// can be checked on their own.
namespace RealmAuthPackets {

// 30 + the account's length must fit the challenge's one-byte size field.
constexpr int kMaxAccountLength = 225;
constexpr quint32 kChallengeTimezone = 240;

// The locale's code in the challenge: the name in the local 8-bit encoding without its first
// "_", cut or zero-padded to four bytes, reversed ("en_US" gives "SUne").
QByteArray localeCode(const QString &localeName);

// CMD_AUTH_LOGON_CHALLENGE: version 2.4.3 for both builds, the build number, "68x", "XSO", the
// locale, the local IPv4 address (0 when it is not IPv4) and the account (at most
// kMaxAccountLength bytes).
RealmPacket logonChallenge(const QByteArray &account, quint16 build, const QString &localeName,
                           const QHostAddress &localAddress);

// CMD_AUTH_LOGON_PROOF: A (32 bytes), M1 (20), an empty CRC, no keys, no security flags.
RealmPacket logonProof(const QByteArray &A, const QByteArray &M1);

// The server's challenge reply as the client reads it.
struct ChallengeReply
{
    // True when the reply reached its result byte.
    bool hasResult = false;
    quint8 result = 0;
    // True when a result 0 was followed by the whole block.
    bool hasBlock = false;
    sAuthLogonChallenge_S block{};
};
ChallengeReply readChallengeReply(const QByteArray &body);

// Why the block cannot be used (g or N of another length, N even or zero, B a multiple of N);
// empty when it can.
QString blockFault(const sAuthLogonChallenge_S &block);

} // namespace RealmAuthPackets
