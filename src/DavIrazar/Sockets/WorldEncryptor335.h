#pragma once

#include "Rc4Stream.h"
#include "WorldEncryptor.h"

#include <optional>

// The build 12340 header cipher: RC4 in each direction, keyed from the session key with one seed
// per direction, the first 1024 keystream bytes dropped.
class WorldEncryptor335 : public WorldEncryptor
{
    Q_OBJECT
public:
    static constexpr int DroppedKeystreamBytes = 1024;

    // The 16-byte seeds of the server-to-client (deciphered here) and client-to-server
    // (enciphered here) keys. A fake server passes them the other way round.
    WorldEncryptor335(const QByteArray &serverToClientSeed, const QByteArray &clientToServerSeed);
    ~WorldEncryptor335() override;

    // Both encipher or decipher exactly len bytes; the keystreams run on from header to header.
    bool encrypt(uchar *data, qint64 len) override;
    bool decrypt(uchar *data, qint64 len) override;

    bool enableEncryption(const QByteArray &sessionkey) override;
    // Leaves the keystreams as they are.
    void disableEncryption() override;

private:
    static bool process(std::optional<Rc4Stream> &stream, uchar *data, qint64 len);

    // Built afresh by every enable, so a failed enable leaves none half-keyed.
    std::optional<Rc4Stream> m_decryptStream;
    std::optional<Rc4Stream> m_encryptStream;
    const QByteArray m_serverToClientSeed;
    const QByteArray m_clientToServerSeed;
};
