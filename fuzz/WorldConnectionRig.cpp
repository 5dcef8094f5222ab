/*
 * Wraps an offline world socket of build 12340 or 8606 and feeds it server frames; a socketError
 * sets a flag that ends all later feeding. After the socket turns encryption on, each frame's
 * 4-byte header is enciphered with a server-side cipher keyed by the fuzz session key.
 */
#include "WorldConnectionRig.h"

#include "FuzzEnvironment.h"
#include "WorldSocket243.h"
#include "WorldSocket335.h"
#include "support/ChatTestSupport.h"
#include "support/FakeHeaderCipher.h"
#include "support/OfflineSocket.h"

namespace {
constexpr int s_largestBody = 0x7FFF - 2;
} // namespace

WorldConnectionRig::WorldConnectionRig(bool wotlk)
    : m_build(wotlk ? 12340 : 8606)
{
    if (wotlk)
        m_socket = std::make_unique<OfflineSocket<WorldSocket335>>(ProtocolSeeds());
    else
        m_socket = std::make_unique<OfflineSocket<WorldSocket243>>(ProtocolSeeds());
    QObject::connect(m_socket.get(), &WowSocket::socketError, m_socket.get(),
                     [this] { m_broken = true; });
}

WorldConnectionRig::~WorldConnectionRig() = default;

bool WorldConnectionRig::feed(quint16 opcode, QByteArray body)
{
    if (m_broken)
        return false;
    // The cipher is made once, at the first feed after encryption is on; frames fed before that
    // stay plain.
    if (!m_serverCipher && m_socket->isEncryptionEnabled()) {
        m_serverCipher = FakeHeaderCipher::create(
            m_build, FuzzInput::sessionKey(), FakeSeeds::defaults(), FakeHeaderCipher::ServerSide);
    }
    body.truncate(s_largestBody);
    QByteArray frame = ChatTestSupport::serverFrame(opcode, body);
    // Only the 4-byte header is enciphered.
    if (m_serverCipher)
        m_serverCipher->encrypt(frame.data(), 4);
    m_socket->feed(frame);
    // Read again, since this feed may itself have raised socketError.
    return !m_broken;
}
