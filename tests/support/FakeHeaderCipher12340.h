#pragma once

#include "FakeHeaderCipher.h"

#include <openssl/evp.h>

// The 12340 header cipher: RC4 in each direction, each keyed with its own 20-byte key, with the
// first 1024 keystream bytes dropped. RC4 comes from OpenSSL's legacy provider, loaded into a
// library context of the fakes' own.
class FakeHeaderCipher12340 : public FakeHeaderCipher
{
public:
    FakeHeaderCipher12340(const QByteArray &encryptKey, const QByteArray &decryptKey);
    ~FakeHeaderCipher12340() override;
    FakeHeaderCipher12340(const FakeHeaderCipher12340 &) = delete;
    FakeHeaderCipher12340 &operator=(const FakeHeaderCipher12340 &) = delete;

    bool isValid() const { return m_encrypt && m_decrypt; }
    void encrypt(char *data, int length) override;
    void decrypt(char *data, int length) override;

private:
    static EVP_CIPHER_CTX *createStream(const QByteArray &key);
    static void run(EVP_CIPHER_CTX *stream, char *data, int length);

    EVP_CIPHER_CTX *m_encrypt = nullptr;
    EVP_CIPHER_CTX *m_decrypt = nullptr;
};
