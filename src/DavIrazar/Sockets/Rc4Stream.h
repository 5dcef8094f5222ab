#pragma once

#include <QtGlobal>

#include <openssl/types.h>

// The RC4 keystream of one direction of the build 12340 header cipher. RC4 comes from the
// helpers' own library context (legacy provider); a failed libcrypto step is logged as critical
// and leaves the stream unkeyed, so every later process() fails until setKey() succeeds.
class Rc4Stream
{
public:
    static constexpr int DefaultKeyLength = 20;

    // Sets up RC4 without a key. The key length is set explicitly: libcrypto would otherwise
    // key with 16 bytes and silently ignore the rest of a 20-byte digest.
    explicit Rc4Stream(int keyLength = DefaultKeyLength);
    ~Rc4Stream();
    Rc4Stream(const Rc4Stream &) = delete;
    Rc4Stream &operator=(const Rc4Stream &) = delete;

    // True when the set-up succeeded.
    bool isValid() const { return m_context != nullptr; }
    int keyLength() const { return m_keyLength; }

    // (Re)starts the keystream from the keyLength() bytes at key.
    bool setKey(const uchar *key);
    // Combines len bytes in place with the next len keystream bytes; enciphering and
    // deciphering are the same. The keystream runs on across calls.
    bool process(int len, uchar *data);

private:
    EVP_CIPHER *m_cipher = nullptr;
    EVP_CIPHER_CTX *m_context = nullptr;
    int m_keyLength;
    bool m_keyed = false;
};
