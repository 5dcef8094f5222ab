#pragma once

#include <QByteArray>
#include <QList>
#include <QMetaType>

#include <openssl/bn.h>

#include <memory>

// Hashes, big numbers and the game's SRP6 group as the fake servers compute them, written
// directly on libcrypto so that the fakes share no code with the client they test.
//
// Numbers travel as little-endian byte strings (least significant byte first), as on the wire.
// "Fixed width" means zero-padded at the high end to the field width (32 bytes for A, B, s, v,
// b, S); "minimal width" drops the zero bytes at the high end (the end of the string).
namespace FakeCrypto {

// How a server hashes the SRP6 numbers. Real clients and most servers hash the fixed widths and
// take the session key from S without its low zero bytes; some servers hash minimal widths and
// interleave all 32 bytes of S. The fake realm server can play either.
enum class HashWidth { Fixed, Minimal };

struct BignumDeleter
{
    void operator()(BIGNUM *number) const { BN_clear_free(number); }
};
using Bignum = std::unique_ptr<BIGNUM, BignumDeleter>;

Bignum bignum();
Bignum bignumFromLE(const QByteArray &littleEndian);
// width 0: minimal width (zero gives an empty string); otherwise exactly width bytes, or an
// empty string when the number does not fit.
QByteArray bignumToLE(const BIGNUM *number, int width = 0);

QByteArray sha1(const QByteArray &data);
QByteArray sha1(const QList<QByteArray> &parts);
QByteArray hmacSha1(const QByteArray &key, const QByteArray &data);
QByteArray randomBytes(int count);

// Byte order turned round: the vectors write numbers most significant byte first.
QByteArray reversed(const QByteArray &bytes);
// A little-endian number without its zero bytes at the high end.
QByteArray minimalWidth(const QByteArray &littleEndian);
// A little-endian number padded with zero bytes to width (never cut).
QByteArray fixedWidth(const QByteArray &littleEndian, int width);

// The SRP6 group: N (32 bytes little-endian), g = 7, k = 3.
QByteArray modulus();
quint8 generator();
constexpr int multiplier = 3;

// SHA1(ACCOUNT ":" PASSWORD) with both already upper-cased.
QByteArray credentialsHash(const QByteArray &account, const QByteArray &password);
// x = SHA1(s, SHA1(ACCOUNT ":" PASSWORD)), the salt at the given width; 20 bytes.
QByteArray passwordDigest(const QByteArray &salt, const QByteArray &account,
                          const QByteArray &password, HashWidth width = HashWidth::Fixed);
// v = g^x mod N, 32 bytes.
QByteArray verifier(const QByteArray &account, const QByteArray &password, const QByteArray &salt,
                    HashWidth width = HashWidth::Fixed);
// The 40-byte session key from S (32 bytes): with stripLowZeros, S's least significant zero
// bytes are dropped, and one more when their count is odd (what real clients do); without, all
// 32 bytes are interleaved.
QByteArray sessionKeyFromS(const QByteArray &secret, bool stripLowZeros = true);
// SHA1(ACCOUNT, four zero bytes, client seed, server seed, all 40 key bytes): the proof of the
// world authentication session.
QByteArray worldDigest(const QByteArray &account, quint32 clientSeed, quint32 serverSeed,
                       const QByteArray &sessionKey);

} // namespace FakeCrypto

Q_DECLARE_METATYPE(FakeCrypto::HashWidth)
