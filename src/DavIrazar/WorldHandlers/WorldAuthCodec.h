#pragma once

#include <QByteArray>
#include <QtGlobal>

#include <optional>

class WorldPacket;

// The world sign-in's packets and proof, per build, as plain functions so each byte can be pinned
// by tests without a connection.
namespace WorldAuthCodec {

constexpr quint32 Build8606 = 8606;
constexpr quint32 Build12340 = 12340;
constexpr int DigestLength = 20;
constexpr quint8 ResultOk = 12;

// SHA-1 over the account, four zero bytes, the client seed, the server seed and all 40 bytes of
// the session key. The key goes in whole, trailing zero bytes included, as real clients hash it:
// dropping them would fail the sign-in whenever the key's last byte happens to be 0. Empty on a
// libcrypto failure (already logged).
QByteArray digest(const QByteArray &account, quint32 clientSeed, quint32 serverSeed,
                  const QByteArray &sessionKey);

// A fresh secret client seed: bits 31 and 0 set, the rest random. False when the generator
// failed (logged).
bool makeClientSeed(quint32 &seed);

// The bytes of SMSG_AUTH_CHALLENGE that each build reads.
constexpr int ChallengeLength8606 = 4;
constexpr int ChallengeLength12340 = 8;

// The server seed of SMSG_AUTH_CHALLENGE: the first 32-bit value in build 8606, the second one in
// build 12340 (the first is skipped). None when the challenge is too short to hold it: the server
// speaks another build (an 8606 challenge has 4 bytes, a 12340 one 40).
std::optional<quint32> readServerSeed243(WorldPacket &packet);
std::optional<quint32> readServerSeed335(WorldPacket &packet);

// The bodies of CMSG_AUTH_SESSION. The account is written as given (already upper-cased local
// 8-bit bytes) with its NUL.
void writeAuthSession243(WorldPacket &packet, const QByteArray &account, quint32 clientSeed,
                         const QByteArray &digest);
void writeAuthSession335(WorldPacket &packet, const QByteArray &account, quint32 clientSeed,
                         quint8 realmId, const QByteArray &digest);

// The result byte of SMSG_AUTH_RESPONSE; an empty body reads as 0.
quint8 readAuthResult(WorldPacket &packet);

} // namespace WorldAuthCodec
