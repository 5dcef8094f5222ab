#pragma once

#include "FakeCrypto.h"

#include <QByteArray>

// The server half of one SRP6 sign-in as realm servers compute it: B from the verifier and a
// private b, then the check of the client's proof M1, the session key K and the answer M2.
// Every value is a little-endian byte string; the steps are public so the vectors can pin them.
class FakeSrp6Server
{
public:
    using HashWidth = FakeCrypto::HashWidth;

    // account: upper-cased, as the client hashes it. salt and verifier: 32 bytes. privateKey:
    // b; when empty, 32 random bytes that give B a non-zero top byte.
    FakeSrp6Server(const QByteArray &account, const QByteArray &salt, const QByteArray &verifier,
                   const QByteArray &privateKey = QByteArray(), HashWidth width = HashWidth::Fixed);

    QByteArray publicKey() const { return m_publicKey; } // B, 32 bytes
    QByteArray salt() const { return m_salt; }
    HashWidth hashWidth() const { return m_width; }

    // Checks the client's A and M1. On success sessionKey() and serverProof() are set; an A
    // that is 0 modulo N is refused before anything is computed.
    bool verifyClientProof(const QByteArray &clientPublicKey, const QByteArray &clientProof);
    QByteArray sessionKey() const { return m_sessionKey; } // K, 40 bytes
    QByteArray expectedClientProof() const { return m_expected; } // M1 the server expected
    QByteArray serverProof() const { return m_serverProof; } // M2, 20 bytes

    // B = (k*v + g^b) mod N.
    static QByteArray computePublicKey(const QByteArray &verifier, const QByteArray &privateKey);
    // u = SHA1(A, B) (20 bytes, read as a little-endian number where it is used).
    static QByteArray computeScrambler(const QByteArray &clientPublicKey,
                                       const QByteArray &publicKey, HashWidth width);
    // S = (A * v^u)^b mod N, 32 bytes.
    static QByteArray computeSecret(const QByteArray &clientPublicKey, const QByteArray &verifier,
                                    const QByteArray &scrambler, const QByteArray &privateKey);
    // The session key by the width's habit (fixed: S without its low zero bytes; minimal: all
    // 32 bytes of S).
    static QByteArray computeSessionKey(const QByteArray &secret, HashWidth width);
    // M1 = SHA1(t, SHA1(ACCOUNT), s, A, B, K), t = SHA1(N) xor SHA1(g).
    static QByteArray computeClientProof(const QByteArray &account, const QByteArray &salt,
                                         const QByteArray &clientPublicKey,
                                         const QByteArray &publicKey, const QByteArray &sessionKey,
                                         HashWidth width);
    // M2 = SHA1(A, M1, K).
    static QByteArray computeServerProof(const QByteArray &clientPublicKey,
                                         const QByteArray &clientProof,
                                         const QByteArray &sessionKey, HashWidth width);

    // A private b whose B has a zero most significant byte, for tests of clients that must hash
    // B at 32 bytes.
    static QByteArray privateKeyGivingZeroTopByte(const QByteArray &verifier);

private:
    QByteArray m_account;
    QByteArray m_salt;
    QByteArray m_verifier;
    QByteArray m_privateKey;
    QByteArray m_publicKey;
    HashWidth m_width;
    QByteArray m_sessionKey;
    QByteArray m_expected;
    QByteArray m_serverProof;
};
