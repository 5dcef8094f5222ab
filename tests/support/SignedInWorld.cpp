/*
 * Pairs a fake world server with a client socket of the same build. Build8606 gets WorldSocket243,
 * and any other build gets WorldSocket335. signIn() does the handshake by hand. It waits for the
 * challenge, reads the server seed with that build's reader and makes a client seed. It hashes
 * account, seeds and key, sends the session packet and checks the answer's result code. Every
 * failed step returns false, most with a warning.
 */
#include "SignedInWorld.h"

#include "Opcode.h"
#include "ProtocolSeeds.h"
#include "QueuedSignalSpy.h"
#include "TestWaits.h"
#include "WorldAuthCodec.h"
#include "WorldSocket243.h"
#include "WorldSocket335.h"

#include <QtTest>

const QByteArray SignedInWorld::account = QByteArrayLiteral("CHATTER");

QByteArray SignedInWorld::sessionKey()
{
    // The same bytes come back on every call, so the fake server and the client share one key.
    QByteArray key;
    for (int i = 0; i < 40; ++i)
        key += char(0x35 + i * 11);
    return key;
}

SignedInWorld::SignedInWorld(int build)
    : m_build(build)
{
    m_fake.setBuild(build);
    m_fake.setSessionKey(account, sessionKey());
    if (build == WorldAuthCodec::Build8606)
        m_socket = std::make_unique<WorldSocket243>(ProtocolSeeds());
    else
        m_socket = std::make_unique<WorldSocket335>(ProtocolSeeds());
}

SignedInWorld::~SignedInWorld() = default;

bool SignedInWorld::signIn()
{
    // Listens only on the first call, and later calls reuse the open port.
    if (!m_fake.isListening() && !m_fake.listen()) {
        qWarning("fake world server cannot listen");
        return false;
    }
    // Both answers are emitted in the socket's own thread: recorded in this one, so that the
    // spies are not written there while this thread reads them.
    QueuedSignalSpy challenge(m_socket.get(), &WorldSocket::recvAuthChallenge);
    m_socket->openConnectionLater(m_fake.address().toString(), m_fake.port());
    if (!challenge.wait(TestWaits::scaled(5000))) {
        qWarning("no challenge from the fake world server");
        return false;
    }
    // The first emission's first argument carries the challenge packet.
    WorldPacket challengePacket = challenge.first().first().value<WorldPacket>();
    const std::optional<quint32> serverSeed = m_build == WorldAuthCodec::Build8606
        ? WorldAuthCodec::readServerSeed243(challengePacket)
        : WorldAuthCodec::readServerSeed335(challengePacket);
    // The readers give an empty optional when the challenge is too short to hold a seed.
    if (!serverSeed) {
        qWarning("the fake world server's challenge is too short");
        return false;
    }
    quint32 clientSeed = 0;
    // Fails without a warning of its own when no client seed can be made.
    if (!WorldAuthCodec::makeClientSeed(clientSeed))
        return false;
    const QByteArray digest =
        WorldAuthCodec::digest(account, clientSeed, *serverSeed, sessionKey());

    WorldPacket session(Opcode::CMSG_AUTH_SESSION);
    if (m_build == WorldAuthCodec::Build8606)
        WorldAuthCodec::writeAuthSession243(session, account, clientSeed, digest);
    else
        WorldAuthCodec::writeAuthSession335(session, account, clientSeed, 1, digest);

    // As with the challenge, the spy is made before the send so a fast answer is caught.
    QueuedSignalSpy response(m_socket.get(), &WorldSocket::recvAuthResponse);
    // A failed send short-circuits and skips the wait.
    if (!m_socket->sendAuthSession(&session, sessionKey())
        || !response.wait(TestWaits::scaled(5000))) {
        qWarning("no answer to the session packet");
        return false;
    }
    WorldPacket answer = response.first().first().value<WorldPacket>();
    const quint8 result = WorldAuthCodec::readAuthResult(answer);
    // Any result other than ResultOk counts as refused, and the code is printed in the warning.
    if (result != WorldAuthCodec::ResultOk) {
        qWarning("the fake world server refused the sign-in with %d", int(result));
        return false;
    }
    return true;
}
