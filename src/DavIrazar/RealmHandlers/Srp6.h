#pragma once

#include <QByteArray>

#include <initializer_list>

class BigInteger;

// The client's steps of the realm login's SRP6 variant, as real game clients compute them: every
// value is hashed at its fixed wire width (32 bytes for A, B, s and N, 20 for digests, 40 for K),
// high zero bytes included. Servers that accept real clients check exactly these forms. Servers
// of one widely used family hash B and the salt at minimal width instead (a zero top byte is
// left out); the steps that hash them can take that form too.
//
// Numbers travel as little-endian byte strings (the wire's order); digests are the 20 SHA-1 bytes
// as computed. Each step is a plain function of given values, so it can be checked against
// independent vectors. An empty result means a libcrypto failure (already logged) or an input
// of the wrong width.
namespace Srp6 {

constexpr int kValueLength = 32; // A, B, s, N, S
constexpr int kDigestLength = 20;
constexpr int kSessionKeyLength = 40;
constexpr quint32 kMultiplier = 3; // k
constexpr int kSecretBits = 152; // the client's secret a

// How B and the salt enter the hashes (x, u, M1): as 32 bytes, or without their zero bytes at the
// high end. Both forms agree unless the value's top byte is zero.
enum class Width { Fixed, Minimal };

// value as exactly width little-endian bytes, zero-padded at the high end; empty when the value
// is invalid, negative or needs more bytes.
QByteArray fixedLE(const BigInteger &value, int width);
// The unsigned number whose little-endian bytes are given.
BigInteger fromLE(const QByteArray &bytes);
// SHA-1 of the parts, one after the other; empty on failure.
QByteArray sha1(std::initializer_list<QByteArray> parts);

// A = g^a mod N, 32 bytes.
QByteArray computeA(const QByteArray &a, const QByteArray &g, const QByteArray &N);
// x = SHA1(s | SHA1(ACCOUNT ":" PASSWORD)), as a digest; account and password already upper-cased
// and encoded (AccountText).
QByteArray computeX(const QByteArray &salt, const QByteArray &account, const QByteArray &password,
                    Width width = Width::Fixed);
// u = SHA1(A | B), as a digest.
QByteArray computeU(const QByteArray &A, const QByteArray &B, Width width = Width::Fixed);
// S = (B - k g^x)^(a + u x) mod N, 32 bytes; x and u are digests read as little-endian numbers.
QByteArray computeClientS(const QByteArray &B, const QByteArray &g, const QByteArray &N,
                          const QByteArray &a, const QByteArray &x, const QByteArray &u);
// K from S (32 bytes): S's least significant zero bytes are dropped, one more when their count is
// odd, then the even and the odd bytes of the rest are hashed and the two digests interleaved.
QByteArray sessionKey(const QByteArray &S);
// M1 = SHA1(t | SHA1(ACCOUNT) | s | A | B | K) with t = SHA1(N) xor SHA1(g); g is one byte.
QByteArray computeM1(const QByteArray &N, const QByteArray &g, const QByteArray &account,
                     const QByteArray &salt, const QByteArray &A, const QByteArray &B,
                     const QByteArray &K, Width width = Width::Fixed);
// M2 = SHA1(A | M1 | K): the proof the server must send back.
QByteArray computeM2(const QByteArray &A, const QByteArray &M1, const QByteArray &K);

} // namespace Srp6
