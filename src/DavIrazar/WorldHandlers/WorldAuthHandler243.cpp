/*
 * Build 8606's half of the world sign-in: the challenge slot reads the server seed and emits it,
 * and the session slot builds CMSG_AUTH_SESSION from the account, a client seed and a digest, then
 * sends it.
 */
#include "WorldAuthHandler243.h"

#include "Log.h"
#include "LogCategories.h"
#include "Opcode.h"
#include "WorldAuthCodec.h"

void WorldAuthHandler243::handleAuthChallange(WorldPacket packet)
{
    TLOG_DEBUG_LINE(LogCat::Handlers, QStringLiteral("Handling..."));
    if (!acceptChallenge())
        return;
    const std::optional<quint32> seed = WorldAuthCodec::readServerSeed243(packet);
    if (!seed) {
        // A challenge whose seed cannot be read is refused with this build's challenge length, and
        // no success is emitted.
        refuseChallenge(packet, WorldAuthCodec::ChallengeLength8606);
        return;
    }
    emit authChallangeSuccess(*seed);
}

void WorldAuthHandler243::sendAuthSession(uint serverseed)
{
    TLOG_DEBUG_LINE(LogCat::Handlers, QStringLiteral("Handling..."));
    quint32 clientSeed = 0;
    QByteArray digest;
    // computeDigest sets clientSeed and digest; when it fails, no session packet goes out.
    if (!computeDigest(serverseed, clientSeed, digest))
        return;
    WorldPacket packet(Opcode::CMSG_AUTH_SESSION);
    WorldAuthCodec::writeAuthSession243(packet, account(), clientSeed, digest);
    sendSessionPacket(packet);
}
