/*
 * Computes the client's side of the SRP6 proof from the server's challenge: draws a random secret,
 * derives A, u, x, S, K, M1 and M2, and draws again when isAmbiguous finds a zero byte at one of
 * the ends it checks. The secret, x and S are overwritten once used; the proof keeps A, M1, K and
 * M2. It holds no values when a draw or a step fails, or when all kMaxDraws secrets give ambiguous
 * values.
 */
#include "RealmLogonProof.h"

#include "BigInteger.h"
#include "Log.h"
#include "LogCategories.h"
#include "RealmLogonProof_p.h"
#include "Srp6.h"

#include <openssl/crypto.h>

namespace {

QByteArray drawSecret()
{
    // Padded to kSecretBits / 8 bytes, so a secret whose top bytes are zero keeps its full length;
    // an empty result means the random draw failed.
    BigInteger a;
    if (!a.setRandom(Srp6::kSecretBits))
        return {};
    return Srp6::fixedLE(a, Srp6::kSecretBits / 8);
}

void wipe(QByteArray &bytes)
{
    if (!bytes.isEmpty())
        OPENSSL_cleanse(bytes.data(), size_t(bytes.size()));
    bytes.clear();
}

} // namespace

bool RealmLogonProofBuilder::Values::isAmbiguous() const
{
    // Tests the last byte of A, K and M1 and the first byte of S; a zero in any of them makes
    // build discard the set and draw a new secret.
    return A.at(Srp6::kValueLength - 1) == '\0' || S.at(0) == '\0'
        || K.at(Srp6::kSessionKeyLength - 1) == '\0' || M1.at(Srp6::kDigestLength - 1) == '\0';
}

RealmLogonProofBuilder::Values
RealmLogonProofBuilder::compute(const RealmLogonProof::Challenge &challenge,
                                const QByteArray &account, const QByteArray &password,
                                const QByteArray &secret, Srp6::Width width)
{
    Values values;
    values.A = Srp6::computeA(secret, challenge.g, challenge.N);
    const QByteArray u = Srp6::computeU(values.A, challenge.B, width);
    QByteArray x = Srp6::computeX(challenge.salt, account, password, width);
    values.S = Srp6::computeClientS(challenge.B, challenge.g, challenge.N, secret, x, u);
    // x is derived from the password and is overwritten as soon as S is computed.
    wipe(x);
    values.K = Srp6::sessionKey(values.S);
    values.M1 = Srp6::computeM1(challenge.N, challenge.g, account, challenge.salt, values.A,
                                challenge.B, values.K, width);
    values.M2 = Srp6::computeM2(values.A, values.M1, values.K);
    // A failed step leaves its value empty; clearing M2 then marks the whole set as failed.
    if (values.A.isEmpty() || values.S.isEmpty() || values.K.isEmpty() || values.M1.isEmpty()
        || values.M2.isEmpty())
        values.M2.clear();
    return values;
}

RealmLogonProof RealmLogonProofBuilder::build(const RealmLogonProof::Challenge &challenge,
                                              const QByteArray &account, const QByteArray &password,
                                              const std::function<QByteArray()> &drawSecret,
                                              Srp6::Width width)
{
    RealmLogonProof proof;
    // Example: if the first two secrets give ambiguous values and the third does not, m_draws is 3
    // and the third set is kept.
    for (int draw = 1; draw <= RealmLogonProof::kMaxDraws; ++draw) {
        proof.m_draws = draw;
        QByteArray secret = drawSecret();
        // A failed draw ends the build at once, with no values in the proof.
        if (secret.isEmpty())
            return proof;
        Values values = compute(challenge, account, password, secret, width);
        wipe(secret);
        if (!values.isValid())
            return proof;
        if (values.isAmbiguous()) {
            wipe(values.S);
            wipe(values.K);
            continue;
        }
        // S is not kept; only A, M1, K and M2 leave the builder.
        wipe(values.S);
        proof.m_A = values.A;
        proof.m_M1 = values.M1;
        proof.m_K = values.K;
        proof.m_M2 = values.M2;
        return proof;
    }
    TLOG_CRITICAL(LogCat::Handlers)
        << "No unambiguous logon proof after" << RealmLogonProof::kMaxDraws << "secrets";
    return proof;
}

RealmLogonProof RealmLogonProof::build(const Challenge &challenge, const QByteArray &account,
                                       const QByteArray &password, Srp6::Width width)
{
    // The random drawSecret above is passed as the builder's source of secrets.
    return RealmLogonProofBuilder::build(challenge, account, password, drawSecret, width);
}
