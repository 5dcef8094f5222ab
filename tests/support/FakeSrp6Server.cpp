/*
 * Computes the server side of one SRP6 sign-in with OpenSSL bignums. The constructor keeps salt
 * and verifier at 32 bytes and derives B from b, drawing b at random when none is given.
 * verifyClientProof then runs the static steps in order: scrambler, secret, session key, client
 * proof. It keeps K and M2 only when the client's M1 matches. Values travel as little-endian byte
 * strings and become BIGNUMs only inside a step; every hashed value except K passes through
 * atWidth, so the HashWidth habit decides the length it is hashed at.
 */
#include "FakeSrp6Server.h"

#include <openssl/crypto.h>

using namespace FakeCrypto;

namespace {

// Owns one BN_CTX for the length of a computation and frees it on scope exit. Copying is deleted
// so the context is freed exactly once.
struct BignumContext
{
    BignumContext()
        : context(BN_CTX_new())
    { }
    ~BignumContext() { BN_CTX_free(context); }
    BignumContext(const BignumContext &) = delete;
    BignumContext &operator=(const BignumContext &) = delete;
    BN_CTX *context;
};

// Chooses the length a value is hashed at. Fixed gives it through fixedWidth at the stated width;
// the other habit leaves the length to minimalWidth.
QByteArray atWidth(const QByteArray &littleEndian, int width, HashWidth habit)
{
    return habit == HashWidth::Fixed ? fixedWidth(littleEndian, width) : minimalWidth(littleEndian);
}

// CRYPTO_memcmp takes the same time wherever the bytes differ. Different sizes count as unequal,
// and so do two empty arrays, so an empty expected proof never matches an empty client proof.
bool constantTimeEqual(const QByteArray &a, const QByteArray &b)
{
    return a.size() == b.size() && !a.isEmpty()
        && CRYPTO_memcmp(a.constData(), b.constData(), size_t(a.size())) == 0;
}

} // namespace

FakeSrp6Server::FakeSrp6Server(const QByteArray &account, const QByteArray &salt,
                               const QByteArray &verifier, const QByteArray &privateKey,
                               HashWidth width)
    : m_account(account)
    , m_salt(fixedWidth(salt, 32))
    , m_verifier(fixedWidth(verifier, 32))
    , m_privateKey(privateKey)
    , m_width(width)
{
    // A given b is used as is, so test vectors reproduce B exactly.
    if (!m_privateKey.isEmpty()) {
        m_publicKey = computePublicKey(m_verifier, m_privateKey);
        return;
    }
    // A drawn b gives an ordinary B (non-zero top byte), on which both hashing habits agree.
    do {
        // Redraws while b is zero as a number (minimalWidth leaves nothing) or while byte 31, the
        // most significant byte of the little-endian B, is zero.
        m_privateKey = randomBytes(32);
        m_publicKey = computePublicKey(m_verifier, m_privateKey);
    } while (minimalWidth(m_privateKey).isEmpty() || m_publicKey.at(31) == '\0');
}

bool FakeSrp6Server::verifyClientProof(const QByteArray &clientPublicKey,
                                       const QByteArray &clientProof)
{
    // When A is 0 modulo N, all three outputs stay empty. After a wrong M1, m_expected still holds
    // the computed proof, while K and M2 stay empty.
    m_sessionKey.clear();
    m_serverProof.clear();
    m_expected.clear();

    BignumContext context;
    Bignum a = bignumFromLE(clientPublicKey);
    Bignum n = bignumFromLE(modulus());
    Bignum rest = bignum();
    // An A that is a multiple of N makes A * v^u, and so S, zero whatever b is. Such an A is
    // refused here.
    BN_mod(rest.get(), a.get(), n.get(), context.context);
    if (BN_is_zero(rest.get()))
        return false;

    // Each step needs the one before: u needs both public keys, S needs u, K comes from S and M1
    // from K.
    const QByteArray u = computeScrambler(clientPublicKey, m_publicKey, m_width);
    const QByteArray s = computeSecret(clientPublicKey, m_verifier, u, m_privateKey);
    const QByteArray key = computeSessionKey(s, m_width);
    m_expected = computeClientProof(m_account, m_salt, clientPublicKey, m_publicKey, key, m_width);
    if (!constantTimeEqual(m_expected, clientProof))
        return false;
    // K and M2 are kept only after the proof matched, so sessionKey() is empty after any failure.
    m_sessionKey = key;
    m_serverProof = computeServerProof(clientPublicKey, clientProof, key, m_width);
    return true;
}

QByteArray FakeSrp6Server::computePublicKey(const QByteArray &verifier,
                                            const QByteArray &privateKey)
{
    BignumContext context;
    Bignum v = bignumFromLE(verifier);
    Bignum b = bignumFromLE(privateKey);
    Bignum n = bignumFromLE(modulus());
    Bignum g = bignum();
    BN_set_word(g.get(), generator());
    Bignum k = bignum();
    BN_set_word(k.get(), multiplier);

    Bignum kv = bignum();
    BN_mul(kv.get(), k.get(), v.get(), context.context);
    Bignum gb = bignum();
    // g^b is reduced modulo N; BN_mod_add then reduces k*v + g^b modulo N.
    BN_mod_exp(gb.get(), g.get(), b.get(), n.get(), context.context);
    Bignum result = bignum();
    BN_mod_add(result.get(), kv.get(), gb.get(), n.get(), context.context);
    return bignumToLE(result.get(), 32);
}

QByteArray FakeSrp6Server::computeScrambler(const QByteArray &clientPublicKey,
                                            const QByteArray &publicKey, HashWidth width)
{
    // Hashes A, then B, each at the length the width habit gives for 32 bytes.
    return sha1(
        QList<QByteArray>{atWidth(clientPublicKey, 32, width), atWidth(publicKey, 32, width)});
}

QByteArray FakeSrp6Server::computeSecret(const QByteArray &clientPublicKey,
                                         const QByteArray &verifier, const QByteArray &scrambler,
                                         const QByteArray &privateKey)
{
    BignumContext context;
    Bignum a = bignumFromLE(clientPublicKey);
    Bignum v = bignumFromLE(verifier);
    Bignum u = bignumFromLE(scrambler);
    Bignum b = bignumFromLE(privateKey);
    Bignum n = bignumFromLE(modulus());

    Bignum vu = bignum();
    // Computes v^u first, multiplies it by A, then raises the product to b, each step modulo N.
    BN_mod_exp(vu.get(), v.get(), u.get(), n.get(), context.context);
    Bignum base = bignum();
    BN_mod_mul(base.get(), a.get(), vu.get(), n.get(), context.context);
    Bignum s = bignum();
    BN_mod_exp(s.get(), base.get(), b.get(), n.get(), context.context);
    return bignumToLE(s.get(), 32);
}

QByteArray FakeSrp6Server::computeSessionKey(const QByteArray &secret, HashWidth width)
{
    // The flag is true only for the Fixed habit.
    return sessionKeyFromS(secret, width == HashWidth::Fixed);
}

QByteArray FakeSrp6Server::computeClientProof(const QByteArray &account, const QByteArray &salt,
                                              const QByteArray &clientPublicKey,
                                              const QByteArray &publicKey,
                                              const QByteArray &sessionKey, HashWidth width)
{
    // t is SHA1(N) xor SHA1(g), byte by byte over the 20 bytes. g is hashed as a single byte.
    const QByteArray nHash = sha1(modulus());
    const QByteArray gHash = sha1(QByteArray(1, char(generator())));
    QByteArray t(20, '\0');
    for (int i = 0; i < 20; ++i)
        t[i] = char(nHash.at(i) ^ gHash.at(i));
    // The session key goes in unchanged; only the other five parts pass through atWidth.
    return sha1(QList<QByteArray>{atWidth(t, 20, width), atWidth(sha1(account), 20, width),
                                  atWidth(salt, 32, width), atWidth(clientPublicKey, 32, width),
                                  atWidth(publicKey, 32, width), sessionKey});
}

QByteArray FakeSrp6Server::computeServerProof(const QByteArray &clientPublicKey,
                                              const QByteArray &clientProof,
                                              const QByteArray &sessionKey, HashWidth width)
{
    // M1 and K go in as given; only A is sized by the habit.
    return sha1(QList<QByteArray>{atWidth(clientPublicKey, 32, width), clientProof, sessionKey});
}

QByteArray FakeSrp6Server::privateKeyGivingZeroTopByte(const QByteArray &verifier)
{
    // One key in 256 qualifies, so a few hundred draws are enough.
    for (;;) {
        const QByteArray b = randomBytes(32);
        // Byte 31 is the most significant byte of the little-endian B. b must also be non-zero, as
        // in the constructor.
        if (computePublicKey(verifier, b).at(31) == '\0' && !minimalWidth(b).isEmpty())
            return b;
    }
}
