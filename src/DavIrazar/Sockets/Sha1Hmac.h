#pragma once

#include <QByteArray>

#include <openssl/types.h>

// HMAC-SHA1 keyed with a 16-byte header-cipher seed: derives the world header cipher keys from
// the session key. A failed libcrypto step is logged as critical and fails every later call.
class Sha1Hmac
{
public:
    static constexpr int KeyLength = 16;
    static constexpr int DigestLength = 20;

    // Keys with the first 16 bytes of key; a shorter key leaves the object failed (logged).
    explicit Sha1Hmac(const QByteArray &key);
    ~Sha1Hmac();
    Sha1Hmac(const Sha1Hmac &) = delete;
    Sha1Hmac &operator=(const Sha1Hmac &) = delete;

    bool addData(const QByteArray &data);
    // Completes the MAC into digest().
    bool finish();
    // The 20 bytes of the last successful finish(); zeros before that.
    const uchar *digest() const { return m_digest; }
    // addData() then finish(): the 20-byte digest, or null after a failure.
    const uchar *compute(const QByteArray &data);

private:
    enum class State { Adding, Finished, Failed };

    EVP_MAC_CTX *m_context = nullptr;
    State m_state = State::Failed;
    uchar m_digest[DigestLength] = {};
};
