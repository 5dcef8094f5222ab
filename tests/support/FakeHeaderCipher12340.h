#pragma once

#include "FakeHeaderCipher.h"

#include <array>

// The 12340 header cipher: RC4 in each direction, each keyed with its own 20-byte key, with the
// first 1024 keystream bytes dropped. The fake runs RC4 by its own hand: it is a few lines, it
// keeps the fake independent of the client's libcrypto plumbing, and it spares a test process a
// second load of OpenSSL's legacy provider (two loads racing in two threads leak in OpenSSL 3.0).
class FakeHeaderCipher12340 : public FakeHeaderCipher
{
public:
    FakeHeaderCipher12340(const QByteArray &encryptKey, const QByteArray &decryptKey);
    ~FakeHeaderCipher12340() override = default;

    bool isValid() const { return m_valid; }
    void encrypt(char *data, int length) override;
    void decrypt(char *data, int length) override;

private:
    struct Rc4
    {
        std::array<quint8, 256> s{};
        quint8 i = 0;
        quint8 j = 0;
        void setKey(const QByteArray &key);
        void run(char *data, int length);
    };

    Rc4 m_encrypt;
    Rc4 m_decrypt;
    bool m_valid = false;
};
