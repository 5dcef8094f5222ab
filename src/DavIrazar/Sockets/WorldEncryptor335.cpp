/*
 * Implements the build 12340 header cipher. enableEncryption derives one key per direction as an
 * HMAC of the session key under that direction's seed. It builds a fresh RC4 stream for each key
 * and burns the first DroppedKeystreamBytes of both. encrypt and decrypt then run the matching
 * stream over the given bytes through process. process refuses to run without a stream or beyond
 * int range.
 */
#include "WorldEncryptor335.h"

#include "Logger/Log.h"
#include "Logger/LogCategories.h"
#include "Sha1Hmac.h"

#include <limits>

namespace {

bool dropKeystream(Rc4Stream &stream)
{
    // Zero-filled and then thrown away: only the stream's advance matters, so both directions
    // start at keystream byte 1024.
    uchar discard[WorldEncryptor335::DroppedKeystreamBytes] = {};
    return stream.process(int(sizeof discard), discard);
}

} // namespace

WorldEncryptor335::WorldEncryptor335(const QByteArray &serverToClientSeed,
                                     const QByteArray &clientToServerSeed)
    : m_serverToClientSeed(serverToClientSeed)
    , m_clientToServerSeed(clientToServerSeed)
{ }

WorldEncryptor335::~WorldEncryptor335() = default;

bool WorldEncryptor335::encrypt(uchar *data, qint64 len)
{
    return process(m_encryptStream, data, len);
}

bool WorldEncryptor335::decrypt(uchar *data, qint64 len)
{
    return process(m_decryptStream, data, len);
}

bool WorldEncryptor335::enableEncryption(const QByteArray &sessionkey)
{
    // Off and without streams until both are complete: never a half-keyed cipher.
    setEnabled(false);
    m_decryptStream.reset();
    m_encryptStream.reset();
    if (!acceptSessionKey(sessionkey))
        return false;
    Sha1Hmac serverToClient(m_serverToClientSeed);
    Sha1Hmac clientToServer(m_clientToServerSeed);
    const uchar *serverToClientKey = serverToClient.compute(sessionkey);
    // The second HMAC runs only if the first gave a key; a null from either ends the enable with
    // the cipher off and no streams.
    const uchar *clientToServerKey =
        serverToClientKey ? clientToServer.compute(sessionkey) : nullptr;
    if (!clientToServerKey)
        return false;
    // The decrypt stream takes the server-to-client key because received headers come from the
    // server. Any failing step drops both streams, so process then reports a missing key instead
    // of running a partly prepared stream.
    if (!m_decryptStream.emplace().isValid() || !m_encryptStream.emplace().isValid()
        || !m_decryptStream->setKey(serverToClientKey)
        || !m_encryptStream->setKey(clientToServerKey) || !dropKeystream(*m_encryptStream)
        || !dropKeystream(*m_decryptStream)) {
        m_decryptStream.reset();
        m_encryptStream.reset();
        return false;
    }
    setEnabled(true);
    return true;
}

void WorldEncryptor335::disableEncryption()
{
    setEnabled(false);
}

bool WorldEncryptor335::process(std::optional<Rc4Stream> &stream, uchar *data, qint64 len)
{
    // There is no stream before the first enable or after a failed one.
    if (!stream) {
        TLOG_CRITICAL(LogCat::WorldSockets) << "Header cipher used without a key";
        return false;
    }
    // Rc4Stream::process takes an int count, so a longer buffer is refused here rather than cut
    // short by the cast below.
    if (len > std::numeric_limits<int>::max()) {
        TLOG_CRITICAL(LogCat::WorldSockets) << "Header cipher handed" << len << "bytes";
        return false;
    }
    return stream->process(int(len), data);
}
