/*
 * Chooses the header cipher for a game build and derives its keys as HMAC-SHA1 of the session key,
 * keyed with the seeds from FakeSeeds. encrypted() and decrypted() wrap the in-place methods for
 * byte strings passed by value.
 */
#include "FakeHeaderCipher.h"

#include "FakeCrypto.h"
#include "FakeHeaderCipher12340.h"
#include "FakeHeaderCipher8606.h"

std::unique_ptr<FakeHeaderCipher> FakeHeaderCipher::create(int build, const QByteArray &sessionKey,
                                                           const FakeSeeds &seeds, Side side)
{
    if (build == 8606)
        return std::make_unique<FakeHeaderCipher8606>(
            FakeCrypto::hmacSha1(seeds.seed8606, sessionKey));
    if (build != 12340)
        return nullptr;
    const QByteArray serverToClient =
        FakeCrypto::hmacSha1(seeds.seed12340ServerToClient, sessionKey);
    const QByteArray clientToServer =
        FakeCrypto::hmacSha1(seeds.seed12340ClientToServer, sessionKey);
    // The server encrypts with the server-to-client key and decrypts with the client-to-server
    // key. The client side swaps them, so the two ends agree.
    auto cipher = side == ServerSide
        ? std::make_unique<FakeHeaderCipher12340>(serverToClient, clientToServer)
        : std::make_unique<FakeHeaderCipher12340>(clientToServer, serverToClient);
    // The cipher is invalid when either HMAC result is not 20 bytes, for example when the MAC
    // failed and returned empty.
    if (!cipher->isValid())
        return nullptr;
    return cipher;
}

QByteArray FakeHeaderCipher::encrypted(QByteArray bytes)
{
    encrypt(bytes.data(), int(bytes.size()));
    return bytes;
}

QByteArray FakeHeaderCipher::decrypted(QByteArray bytes)
{
    decrypt(bytes.data(), int(bytes.size()));
    return bytes;
}
