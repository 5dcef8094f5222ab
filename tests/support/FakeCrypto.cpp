/*
 * Implements the FakeCrypto helpers on OpenSSL's libcrypto. It converts between BIGNUM and
 * little-endian byte strings, computes SHA-1 and HMAC-SHA1 through the EVP interfaces, and
 * supplies random bytes. The SRP6 derivations are built on these: verifier() chains
 * passwordDigest(), itself over credentialsHash(), into g^x mod N. sessionKeyFromS() and
 * worldDigest() turn a shared secret into the session key and the world proof. A hash failure
 * shows up as an empty string instead of an error.
 */
#include "FakeCrypto.h"

#include <QtEndian>

#include <openssl/evp.h>
#include <openssl/rand.h>

#include <algorithm>

namespace FakeCrypto {

Bignum bignum()
{
    return Bignum(BN_new());
}

Bignum bignumFromLE(const QByteArray &littleEndian)
{
    // With a null target, BN_lebin2bn allocates a new BIGNUM; an empty string reads as zero.
    return Bignum(BN_lebin2bn(reinterpret_cast<const unsigned char *>(littleEndian.constData()),
                              int(littleEndian.size()), nullptr));
}

QByteArray bignumToLE(const BIGNUM *number, int width)
{
    const int needed = BN_num_bytes(number);
    const int size = width > 0 ? width : needed;
    // A number that does not fit the requested width yields an empty string.
    if (needed > size)
        return QByteArray();
    QByteArray bytes(size, '\0');
    // With width 0 and the number zero, the size is 0 and nothing is written, giving an empty
    // string. Otherwise the high end is zero-padded: 0x0102 at width 4 becomes 02 01 00 00.
    if (size > 0)
        BN_bn2lebinpad(number, reinterpret_cast<unsigned char *>(bytes.data()), size);
    return bytes;
}

QByteArray sha1(const QByteArray &data)
{
    return sha1(QList<QByteArray>{data});
}

QByteArray sha1(const QList<QByteArray> &parts)
{
    // Hashes the parts as one concatenated stream. Any failing EVP call, or a null context, yields
    // an empty string; the context is freed on every path.
    QByteArray digest(20, '\0');
    EVP_MD_CTX *context = EVP_MD_CTX_new();
    bool ok = context && EVP_DigestInit_ex(context, EVP_sha1(), nullptr) == 1;
    for (const QByteArray &part : parts)
        ok = ok && EVP_DigestUpdate(context, part.constData(), size_t(part.size())) == 1;
    unsigned int length = 0;
    ok = ok
        && EVP_DigestFinal_ex(context, reinterpret_cast<unsigned char *>(digest.data()), &length)
            == 1;
    EVP_MD_CTX_free(context);
    return ok && length == 20 ? digest : QByteArray();
}

QByteArray hmacSha1(const QByteArray &key, const QByteArray &data)
{
    QByteArray mac(20, '\0');
    size_t length = 0;
    // EVP_Q_mac writes into mac and returns null on failure, so a failure leaves an empty result.
    unsigned char *result =
        EVP_Q_mac(nullptr, "HMAC", nullptr, "SHA1", nullptr, key.constData(), size_t(key.size()),
                  reinterpret_cast<const unsigned char *>(data.constData()), size_t(data.size()),
                  reinterpret_cast<unsigned char *>(mac.data()), size_t(mac.size()), &length);
    return result && length == 20 ? mac : QByteArray();
}

QByteArray randomBytes(int count)
{
    QByteArray bytes(count, '\0');
    // Without random bytes the process stops through qFatal, instead of returning zero-filled
    // data.
    if (count > 0 && RAND_bytes(reinterpret_cast<unsigned char *>(bytes.data()), count) != 1)
        qFatal("The fake servers need random bytes and OpenSSL has none");
    return bytes;
}

QByteArray reversed(const QByteArray &bytes)
{
    QByteArray result = bytes;
    std::reverse(result.begin(), result.end());
    return result;
}

QByteArray minimalWidth(const QByteArray &littleEndian)
{
    int size = int(littleEndian.size());
    // Strips zero bytes from the end, which is the high end. For example, 01 00 00 becomes 01, and
    // an all-zero string becomes empty.
    while (size > 0 && littleEndian.at(size - 1) == '\0')
        --size;
    return littleEndian.left(size);
}

QByteArray fixedWidth(const QByteArray &littleEndian, int width)
{
    QByteArray result = littleEndian;
    // A string already at or beyond width is returned unchanged.
    if (result.size() < width)
        result.append(QByteArray(width - int(result.size()), '\0'));
    return result;
}

QByteArray modulus()
{
    // The hex is written most significant byte first and is reversed into the little-endian order
    // used everywhere else here.
    return reversed(
        QByteArray::fromHex("894B645E89E1535BBDAD5B8B290650530801B18EBFBF5E8FAB3C82872A3E9BB7"));
}

quint8 generator()
{
    return 7;
}

QByteArray credentialsHash(const QByteArray &account, const QByteArray &password)
{
    return sha1(account + ':' + password);
}

QByteArray passwordDigest(const QByteArray &salt, const QByteArray &account,
                          const QByteArray &password, HashWidth width)
{
    // Width matters only when the salt's high bytes are zero. A salt ending in one zero byte is
    // hashed as 32 bytes under Fixed but 31 under Minimal, giving a different x.
    const QByteArray saltBytes =
        width == HashWidth::Fixed ? fixedWidth(salt, 32) : minimalWidth(salt);
    return sha1(QList<QByteArray>{saltBytes, credentialsHash(account, password)});
}

QByteArray verifier(const QByteArray &account, const QByteArray &password, const QByteArray &salt,
                    HashWidth width)
{
    Bignum x = bignumFromLE(passwordDigest(salt, account, password, width));
    Bignum g = bignum();
    BN_set_word(g.get(), generator());
    Bignum n = bignumFromLE(modulus());
    Bignum v = bignum();
    BN_CTX *context = BN_CTX_new();
    BN_mod_exp(v.get(), g.get(), x.get(), n.get(), context);
    BN_CTX_free(context);
    // N is 32 bytes, so v mod N always fits the 32-byte field.
    return bignumToLE(v.get(), 32);
}

QByteArray sessionKeyFromS(const QByteArray &secret, bool stripLowZeros)
{
    QByteArray s = fixedWidth(secret, 32);
    if (stripLowZeros) {
        int zeros = 0;
        while (zeros < s.size() && s.at(zeros) == '\0')
            ++zeros;
        // Dropping an even count keeps the even and odd halves the same length.
        if (zeros % 2 != 0)
            ++zeros;
        // Example: an S whose first three bytes are zero loses four, leaving 28 bytes, split into
        // two 14-byte halves.
        s = s.mid(zeros);
    }
    QByteArray even;
    QByteArray odd;
    // Stepping in pairs puts even positions in one half and odd positions in the other.
    for (int i = 0; i + 1 < s.size(); i += 2) {
        even.append(s.at(i));
        odd.append(s.at(i + 1));
    }
    const QByteArray evenDigest = sha1(even);
    const QByteArray oddDigest = sha1(odd);
    QByteArray key;
    // The key interleaves the two digests: evenDigest[0], oddDigest[0], evenDigest[1], and so on,
    // for 40 bytes.
    for (int i = 0; i < 20; ++i) {
        key.append(evenDigest.at(i));
        key.append(oddDigest.at(i));
    }
    return key;
}

QByteArray worldDigest(const QByteArray &account, quint32 clientSeed, quint32 serverSeed,
                       const QByteArray &sessionKey)
{
    char client[4];
    char server[4];
    // Each seed enters the hash as four little-endian bytes.
    qToLittleEndian(clientSeed, client);
    qToLittleEndian(serverSeed, server);
    return sha1(
        {account, QByteArray(4, '\0'), QByteArray(client, 4), QByteArray(server, 4), sessionKey});
}

} // namespace FakeCrypto
