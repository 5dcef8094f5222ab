#pragma once

#include <QByteArray>
#include <QtGlobal>

#include <openssl/types.h>

// An arbitrary-precision signed integer for the login's SRP6 arithmetic, converting to and from
// the protocol's little-endian byte order at its boundary. A failed libcrypto step (logged as
// critical) leaves the number invalid, and every result computed from an invalid number is
// invalid as well, so a caller checks isValid() once at the end of a computation.
class BigInteger
{
public:
    BigInteger();
    explicit BigInteger(quint32 value);
    BigInteger(const BigInteger &other);
    ~BigInteger();

    // Copies the value (and its validity); the byte export cache is never copied.
    BigInteger &operator=(const BigInteger &other);

    // The result replaces this, the left operand, and a copy of it is returned: a caller that
    // needs the left operand unchanged applies the operator to a copy.
    BigInteger operator+(const BigInteger &other);
    BigInteger operator-(const BigInteger &other);
    BigInteger operator*(const BigInteger &other);

    // The value becomes the len bytes read as an unsigned little-endian number; len 0 or less
    // gives 0. Returns false (number invalid) on failure.
    bool setBytesLE(const uchar *bytes, int len);
    // A new secret random value from libcrypto's private generator: exactly bits bits long (bit
    // bits - 1 set) and odd. Returns false (number invalid) on failure.
    bool setRandom(int bits);

    // this ^ exponent mod modulus, in 0 to modulus - 1 also for a negative this; no operand
    // changes. Invalid on failure, for example a zero modulus.
    BigInteger powMod(const BigInteger &exponent, const BigInteger &modulus) const;

    // Bytes of the magnitude without leading zeros: (significant bits + 7) / 8; 0 for zero and
    // for an invalid number.
    int byteCount() const;
    // The value as quint32; only meant for values below 2^32.
    quint32 toUInt32() const;
    // The magnitude as exactly byteCount() little-endian bytes (none for zero): no padding at
    // the high end, so a caller that needs a fixed width pads itself. The bytes stay valid until
    // the next export or the number's destruction. Null for an invalid number.
    const uchar *toBytesLE() const;

    bool isValid() const { return m_valid; }
    bool isNegative() const;

private:
    void dropIfInvalid();
    void wipeExport() const;

    BIGNUM *m_bn = nullptr;
    bool m_valid = false;
    mutable QByteArray m_export;
};
