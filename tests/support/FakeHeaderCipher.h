#pragma once

#include "FakeSeeds.h"

#include <QByteArray>

#include <memory>

// One side's world header cipher, built from the session key and the seeds: what the fake world
// server uses once the client's session packet is in. A test can also build the client side, to
// compute what a client must put on the wire. Enciphers and deciphers in place, in stream order.
class FakeHeaderCipher
{
public:
    enum Side { ServerSide, ClientSide };

    virtual ~FakeHeaderCipher() = default;

    // The cipher of a build (8606 or 12340) for one side; null for another build or when the
    // crypto library cannot give RC4.
    static std::unique_ptr<FakeHeaderCipher> create(int build, const QByteArray &sessionKey,
                                                    const FakeSeeds &seeds, Side side = ServerSide);

    // Headers this side sends.
    virtual void encrypt(char *data, int length) = 0;
    // Headers this side receives.
    virtual void decrypt(char *data, int length) = 0;

    QByteArray encrypted(QByteArray bytes);
    QByteArray decrypted(QByteArray bytes);
};
