/*
 * Computes the client's SRP6 steps as plain functions on little-endian byte strings. fromLE and
 * fixedLE convert between bytes and BigInteger, and sha1 hashes its parts in order. Each step
 * checks its input widths and returns empty on a mismatch or a hash failure, so an empty value fed
 * into the next step makes that step empty too. The steps run in order: A, then x and u, then S
 * from both, then K from S, M1 from K, and M2 from M1. hashed applies the chosen Width only to B
 * and the salt.
 */
#include "Srp6.h"

#include "BigInteger.h"
#include "Sha1Hasher.h"

namespace Srp6 {

namespace {

bool widthIs(const QByteArray &bytes, int width)
{
    return bytes.size() == width;
}

// B or the salt as the hashes take it.
QByteArray hashed(const QByteArray &value, Width width)
{
    // In fixed form the value is hashed exactly as received.
    if (width == Width::Fixed)
        return value;
    int size = value.size();
    // Trailing bytes are the high end in little-endian, so this drops the high zeros: a salt
    // ending in two zero bytes hashes as 30 bytes, and an all-zero value hashes as nothing.
    while (size > 0 && value.at(size - 1) == '\0')
        --size;
    return value.left(size);
}

} // namespace

QByteArray fixedLE(const BigInteger &value, int width)
{
    if (!value.isValid() || value.isNegative() || value.byteCount() > width)
        return {};
    const int count = value.byteCount();
    const uchar *bytes = value.toBytesLE();
    // A non-zero count with no buffer means the conversion failed.
    if (count > 0 && !bytes)
        return {};
    // The low bytes go to the front and the rest stay zero: 0x0102 at width 4 becomes 02 01 00 00,
    // and a count of zero gives width zero bytes.
    QByteArray result(width, '\0');
    if (count > 0)
        std::copy(bytes, bytes + count, result.begin());
    return result;
}

BigInteger fromLE(const QByteArray &bytes)
{
    BigInteger number;
    number.setBytesLE(reinterpret_cast<const uchar *>(bytes.constData()), bytes.size());
    return number;
}

QByteArray sha1(std::initializer_list<QByteArray> parts)
{
    Sha1Hasher hasher;
    for (const QByteArray &part : parts) {
        // Hashing stops at the first part that fails, and nothing partial is returned.
        if (!hasher.addData(part.constData(), part.size()))
            return {};
    }
    if (!hasher.finish())
        return {};
    return QByteArray(reinterpret_cast<const char *>(hasher.digest()), Sha1Hasher::DigestLength);
}

QByteArray computeA(const QByteArray &a, const QByteArray &g, const QByteArray &N)
{
    // Only N's width is checked; a and g may have any non-empty length.
    if (a.isEmpty() || g.isEmpty() || !widthIs(N, kValueLength))
        return {};
    // The result is below N, which fits in 32 bytes, so fixedLE fails only when powMod's result is
    // invalid.
    return fixedLE(fromLE(g).powMod(fromLE(a), fromLE(N)), kValueLength);
}

QByteArray computeX(const QByteArray &salt, const QByteArray &account, const QByteArray &password,
                    Width width)
{
    // The salt must be 32 bytes even in Minimal mode; trimming applies only to the hashed copy.
    if (!widthIs(salt, kValueLength))
        return {};
    // The inner digest depends only on account and password.
    const QByteArray credentials = sha1({account, QByteArrayLiteral(":"), password});
    if (credentials.isEmpty())
        return {};
    return sha1({hashed(salt, width), credentials});
}

QByteArray computeU(const QByteArray &A, const QByteArray &B, Width width)
{
    if (!widthIs(A, kValueLength) || !widthIs(B, kValueLength))
        return {};
    // A always enters at full width; only B follows the chosen width.
    return sha1({A, hashed(B, width)});
}

QByteArray computeClientS(const QByteArray &B, const QByteArray &g, const QByteArray &N,
                          const QByteArray &a, const QByteArray &x, const QByteArray &u)
{
    // B is used here only as a number, so its width setting has no effect on S.
    if (!widthIs(B, kValueLength) || g.isEmpty() || !widthIs(N, kValueLength) || a.isEmpty()
        || !widthIs(x, kDigestLength) || !widthIs(u, kDigestLength))
        return {};
    const BigInteger modulus = fromLE(N);
    const BigInteger exponentX = fromLE(x);
    // This is the verifier v = g^x mod N, recomputed from the password digest.
    const BigInteger verifier = fromLE(g).powMod(exponentX, modulus);
    // The operators replace their left operand, so each works on a copy it owns.
    BigInteger kv(kMultiplier);
    // k v is not reduced mod N before the subtraction.
    kv = kv * verifier;
    BigInteger base = fromLE(B);
    base = base - kv; // may be negative: powMod reduces it into 0 to N - 1 first
    BigInteger ux = fromLE(u);
    // The exponent a + u x is a plain integer and is not reduced.
    ux = ux * exponentX;
    BigInteger exponent = fromLE(a);
    exponent = exponent + ux;
    return fixedLE(base.powMod(exponent, modulus), kValueLength);
}

QByteArray sessionKey(const QByteArray &S)
{
    if (!widthIs(S, kValueLength))
        return {};
    // Zero bytes are counted from index 0, the least significant end.
    int skip = 0;
    while (skip < S.size() && S.at(skip) == '\0')
        ++skip;
    // Real clients drop the zeros in pairs, so an odd count takes one non-zero byte with it.
    if (skip % 2 != 0)
        ++skip;
    const QByteArray rest = S.mid(skip);
    QByteArray even;
    QByteArray odd;
    // skip is even, so rest has an even length and no byte is left over; an all-zero S leaves rest
    // empty, and both halves hash the empty string.
    for (int i = 0; i + 1 < rest.size(); i += 2) {
        even.append(rest.at(i));
        odd.append(rest.at(i + 1));
    }
    const QByteArray evenDigest = sha1({even});
    const QByteArray oddDigest = sha1({odd});
    if (evenDigest.isEmpty() || oddDigest.isEmpty())
        return {};
    QByteArray key;
    key.reserve(kSessionKeyLength);
    // The key alternates the two digests, even first: 20 pairs give 40 bytes.
    for (int i = 0; i < kDigestLength; ++i) {
        key.append(evenDigest.at(i));
        key.append(oddDigest.at(i));
    }
    return key;
}

QByteArray computeM1(const QByteArray &N, const QByteArray &g, const QByteArray &account,
                     const QByteArray &salt, const QByteArray &A, const QByteArray &B,
                     const QByteArray &K, Width width)
{
    // Here g must be exactly one byte, unlike in computeA.
    if (!widthIs(N, kValueLength) || !widthIs(g, 1) || !widthIs(salt, kValueLength)
        || !widthIs(A, kValueLength) || !widthIs(B, kValueLength) || !widthIs(K, kSessionKeyLength))
        return {};
    // t is SHA1(N), then XORed in place with SHA1(g) byte by byte.
    QByteArray t = sha1({N});
    const QByteArray gDigest = sha1({g});
    const QByteArray accountDigest = sha1({account});
    if (t.isEmpty() || gDigest.isEmpty() || accountDigest.isEmpty())
        return {};
    for (int i = 0; i < kDigestLength; ++i)
        t[i] = char(t.at(i) ^ gDigest.at(i));
    // The account enters as its digest, the salt and B at the chosen width, and A and K at full
    // width.
    return sha1({t, accountDigest, hashed(salt, width), A, hashed(B, width), K});
}

QByteArray computeM2(const QByteArray &A, const QByteArray &M1, const QByteArray &K)
{
    if (!widthIs(A, kValueLength) || !widthIs(M1, kDigestLength) || !widthIs(K, kSessionKeyLength))
        return {};
    return sha1({A, M1, K});
}

} // namespace Srp6
