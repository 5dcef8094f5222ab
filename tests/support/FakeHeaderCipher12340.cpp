/*
 * Implements RC4 by hand for the 12340 header cipher, with one keystream state per direction.
 * Construction keys both states and discards the first 1024 keystream bytes of each.
 */
#include "FakeHeaderCipher12340.h"

FakeHeaderCipher12340::FakeHeaderCipher12340(const QByteArray &encryptKey,
                                             const QByteArray &decryptKey)
    : m_valid(encryptKey.size() == 20 && decryptKey.size() == 20)
{
    // Keys that are not exactly 20 bytes leave the cipher invalid, and encrypt() and decrypt()
    // then change nothing.
    if (!m_valid)
        return;
    m_encrypt.setKey(encryptKey);
    m_decrypt.setKey(decryptKey);
    // Running 1024 zero bytes advances the state past the dropped keystream. drop is zeroed again
    // before the second run because the first overwrote it.
    QByteArray drop(1024, '\0');
    m_encrypt.run(drop.data(), drop.size());
    drop.fill('\0');
    m_decrypt.run(drop.data(), drop.size());
}

void FakeHeaderCipher12340::Rc4::setKey(const QByteArray &key)
{
    for (int n = 0; n < 256; ++n)
        s[n] = quint8(n);
    quint8 k = 0;
    for (int n = 0; n < 256; ++n) {
        // The key repeats cyclically, and all index arithmetic wraps at 256 through quint8.
        k = quint8(k + s[n] + quint8(key.at(n % key.size())));
        std::swap(s[n], s[k]);
    }
    i = 0;
    j = 0;
}

void FakeHeaderCipher12340::Rc4::run(char *data, int length)
{
    for (int n = 0; n < length; ++n) {
        i = quint8(i + 1);
        j = quint8(j + s[i]);
        std::swap(s[i], s[j]);
        // XOR with the keystream both enciphers and deciphers, so the same run() serves both
        // directions.
        data[n] = char(quint8(data[n]) ^ s[quint8(s[i] + s[j])]);
    }
}

void FakeHeaderCipher12340::encrypt(char *data, int length)
{
    if (m_valid && length > 0)
        m_encrypt.run(data, length);
}

void FakeHeaderCipher12340::decrypt(char *data, int length)
{
    if (m_valid && length > 0)
        m_decrypt.run(data, length);
}
