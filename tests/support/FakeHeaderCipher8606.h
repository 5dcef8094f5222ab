#pragma once

#include "FakeHeaderCipher.h"

// The 8606 header cipher: each byte is xor-ed with the next byte of the 20-byte key and added to
// the previous enciphered byte. Both directions share the key and keep their own position.
class FakeHeaderCipher8606 : public FakeHeaderCipher
{
public:
    explicit FakeHeaderCipher8606(const QByteArray &key);

    void encrypt(char *data, int length) override;
    void decrypt(char *data, int length) override;

private:
    QByteArray m_key;
    int m_sendIndex = 0;
    quint8 m_sendPrevious = 0;
    int m_receiveIndex = 0;
    quint8 m_receivePrevious = 0;
};
