/*
 * Plain encoders and decoders for the world sign-in. The digest and client seed feed
 * writeAuthSession243 or writeAuthSession335. The seed readers check the body length before
 * reading, so a challenge from another build yields no seed rather than a misread value.
 */
#include "WorldAuthCodec.h"

#include "BigInteger.h"
#include "Sha1Hasher.h"
#include "WorldPacket.h"

#include <QtEndian>

namespace WorldAuthCodec {

QByteArray digest(const QByteArray &account, quint32 clientSeed, quint32 serverSeed,
                  const QByteArray &sessionKey)
{
    uchar seeds[12] = {}; // four zero bytes, then both seeds little-endian
    qToLittleEndian(clientSeed, seeds + 4);
    qToLittleEndian(serverSeed, seeds + 8);
    Sha1Hasher hasher;
    // The && chain stops at the first failing step, so a failed addData skips finish and the
    // function returns empty.
    const bool ok = hasher.addData(account.constData(), account.size())
        && hasher.addData(seeds, sizeof(seeds))
        && hasher.addData(sessionKey.constData(), sessionKey.size()) && hasher.finish();
    if (!ok)
        return QByteArray();
    return QByteArray(reinterpret_cast<const char *>(hasher.digest()), DigestLength);
}

bool makeClientSeed(quint32 &seed)
{
    BigInteger random;
    if (!random.setRandom(32))
        return false;
    // Whatever was drawn, bits 31 and 0 end up set: a draw of 0 gives 0x80000001, and one of
    // 0x12345678 gives 0x92345679.
    seed = random.toUInt32() | 0x80000001u;
    return true;
}

std::optional<quint32> readServerSeed243(WorldPacket &packet)
{
    // The check covers the whole body, so a 4-byte challenge passes here but fails the 12340
    // reader, which needs 8.
    if (packet.data().size() < ChallengeLength8606)
        return std::nullopt;
    quint32 seed = 0;
    packet >> seed;
    return seed;
}

std::optional<quint32> readServerSeed335(WorldPacket &packet)
{
    if (packet.data().size() < ChallengeLength12340)
        return std::nullopt;
    quint32 skipped = 0;
    quint32 seed = 0;
    packet >> skipped >> seed;
    return seed;
}

void writeAuthSession243(WorldPacket &packet, const QByteArray &account, quint32 clientSeed,
                         const QByteArray &digest)
{
    packet << Build8606 << quint32(0) << account.constData() << clientSeed << digest << quint32(0);
}

void writeAuthSession335(WorldPacket &packet, const QByteArray &account, quint32 clientSeed,
                         quint8 realmId, const QByteArray &digest)
{
    // The realm id is widened to four bytes on the wire.
    packet << Build12340 << quint32(0) << account.constData() << quint32(0) << clientSeed
           << quint32(0) << quint32(0) << quint32(realmId) << quint64(0) << digest << quint32(0);
}

quint8 readAuthResult(WorldPacket &packet)
{
    // Billing fields follow; nothing of them is used.
    quint8 result = 0;
    packet >> result;
    return result;
}

} // namespace WorldAuthCodec
