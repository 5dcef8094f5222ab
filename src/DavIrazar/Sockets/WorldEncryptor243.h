#pragma once

#include "WorldEncryptor.h"

// The build 8606 header cipher: a rolling exclusive-or-and-add over one 20-byte key, 6 bytes of
// each client header out and the 4-byte server header in.
class WorldEncryptor243 : public WorldEncryptor
{
    Q_OBJECT
public:
    static constexpr int KeyLength = 20;
    static constexpr int ClientHeaderLength = 6;
    static constexpr int ServerHeaderLength = 4;

    // seed: the 16 bytes that key the HMAC deriving the cipher key.
    explicit WorldEncryptor243(const QByteArray &seed);
    ~WorldEncryptor243() override;

    // Enciphers exactly the first 6 bytes, however long the buffer; fewer than 6 change nothing.
    bool encrypt(uchar *data, qint64 len) override;
    // Deciphers exactly the first 4 bytes; fewer than 4 change nothing.
    bool decrypt(uchar *data, qint64 len) override;

    bool enableEncryption(const QByteArray &sessionkey) override;
    // Also forgets the key.
    void disableEncryption() override;

private:
    void wipeKey();

    QByteArray m_key;
    quint8 m_sendIndex = 0;
    quint8 m_sendPrev = 0;
    quint8 m_recvIndex = 0;
    quint8 m_recvPrev = 0;
    const QByteArray m_seed;
};
