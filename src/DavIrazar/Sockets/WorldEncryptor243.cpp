/*
 * Implements the header cipher with a key that is the HMAC-SHA1 of the session key under the seed
 * given at construction. Each direction keeps its own key index and previous enciphered byte, so
 * headers must pass in stream order. Only the first header-length bytes of a call are touched, and
 * a shorter call returns true unchanged.
 */
#include "WorldEncryptor243.h"

#include "Logger/Log.h"
#include "Logger/LogCategories.h"
#include "Sha1Hmac.h"

#include <openssl/crypto.h>

WorldEncryptor243::WorldEncryptor243(const QByteArray &seed)
    : m_seed(seed)
{ }

WorldEncryptor243::~WorldEncryptor243()
{
    wipeKey();
}

bool WorldEncryptor243::encrypt(uchar *data, qint64 len)
{
    if (m_key.size() != KeyLength) {
        TLOG_CRITICAL(LogCat::WorldSockets) << "Header cipher used without a key";
        return false;
    }
    if (len < ClientHeaderLength)
        return true;
    const auto *key = reinterpret_cast<const uchar *>(m_key.constData());
    for (int n = 0; n < ClientHeaderLength; ++n) {
        // Reduced before use and stored plus one: between headers the index lies in 1..20.
        const int i = m_sendIndex % KeyLength;
        // Example: key byte 0x30, previous byte 0xF0, plain 0x10: (0x10 ^ 0x30) + 0xF0 = 0x110,
        // kept as 0x10, which becomes the next previous byte.
        const auto x = quint8((data[n] ^ key[i]) + m_sendPrev);
        data[n] = x;
        m_sendIndex = quint8(i + 1);
        m_sendPrev = x;
    }
    return true;
}

bool WorldEncryptor243::decrypt(uchar *data, qint64 len)
{
    if (m_key.size() != KeyLength) {
        TLOG_CRITICAL(LogCat::WorldSockets) << "Header cipher used without a key";
        return false;
    }
    if (len < ServerHeaderLength)
        return true;
    const auto *key = reinterpret_cast<const uchar *>(m_key.constData());
    for (int n = 0; n < ServerHeaderLength; ++n) {
        const int i = m_recvIndex % KeyLength;
        const quint8 received = data[n];
        // The inverse of encrypt: 0x10 - 0xF0 wraps to 0x20, and 0x20 ^ 0x30 gives back 0x10. The
        // previous byte is the received, still enciphered one.
        data[n] = quint8(quint8(received - m_recvPrev) ^ key[i]);
        m_recvIndex = quint8(i + 1);
        m_recvPrev = received;
    }
    return true;
}

bool WorldEncryptor243::enableEncryption(const QByteArray &sessionkey)
{
    // Off and unkeyed until the new key is complete: never a half-keyed cipher.
    setEnabled(false);
    wipeKey();
    if (!acceptSessionKey(sessionkey))
        return false;
    Sha1Hmac hmac(m_seed);
    // A seed shorter than 16 bytes leaves the HMAC failed, so this is null and the cipher stays
    // off and unkeyed.
    const uchar *digest = hmac.compute(sessionkey);
    if (!digest)
        return false;
    m_key = QByteArray(reinterpret_cast<const char *>(digest), KeyLength);
    // Both directions restart at index 0 with previous byte 0, to match a peer that rekeys at the
    // same point.
    m_sendIndex = 0;
    m_sendPrev = 0;
    m_recvIndex = 0;
    m_recvPrev = 0;
    setEnabled(true);
    return true;
}

void WorldEncryptor243::disableEncryption()
{
    setEnabled(false);
    wipeKey();
}

void WorldEncryptor243::wipeKey()
{
    // Zeroed before clear(), because releasing the array alone would leave the key bytes in freed
    // memory.
    if (!m_key.isEmpty())
        OPENSSL_cleanse(m_key.data(), size_t(m_key.size()));
    m_key.clear();
}
