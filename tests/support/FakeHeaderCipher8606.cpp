/*
 * Implements the 8606 header cipher as a stateful xor-and-add chain. Each direction keeps its own
 * key position and previous ciphertext byte, so headers must pass through in stream order.
 */
#include "FakeHeaderCipher8606.h"

FakeHeaderCipher8606::FakeHeaderCipher8606(const QByteArray &key)
    : m_key(key)
{ }

void FakeHeaderCipher8606::encrypt(char *data, int length)
{
    // An empty key leaves the data unchanged; it would also make the modulo below divide by zero.
    if (m_key.isEmpty())
        return;
    for (int i = 0; i < length; ++i) {
        const quint8 plain = quint8(data[i]);
        const quint8 keyByte = quint8(m_key.at(m_sendIndex));
        m_sendIndex = (m_sendIndex + 1) % int(m_key.size());
        // Example: plain 0x10, key byte 0x05 and previous 0xF0 give (0x15 + 0xF0) mod 256 = 0x05.
        const quint8 cipher = quint8((plain ^ keyByte) + m_sendPrevious);
        m_sendPrevious = cipher;
        data[i] = char(cipher);
    }
}

void FakeHeaderCipher8606::decrypt(char *data, int length)
{
    if (m_key.isEmpty())
        return;
    for (int i = 0; i < length; ++i) {
        const quint8 cipher = quint8(data[i]);
        const quint8 keyByte = quint8(m_key.at(m_receiveIndex));
        m_receiveIndex = (m_receiveIndex + 1) % int(m_key.size());
        data[i] = char(quint8(cipher - m_receivePrevious) ^ keyByte);
        // The chain uses the received ciphertext byte, matching what encrypt() keeps as previous.
        m_receivePrevious = cipher;
    }
}
