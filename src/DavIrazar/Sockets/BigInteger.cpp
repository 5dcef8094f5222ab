#include "BigInteger.h"

#include "LibCrypto_p.h"
#include "Logger/Log.h"
#include "Logger/LogCategories.h"

#include <openssl/bn.h>
#include <openssl/crypto.h>

BigInteger::BigInteger()
    : m_bn(BN_new())
{
    m_valid = LibCrypto::check(m_bn != nullptr, "BN_new", __func__);
    dropIfInvalid();
}

BigInteger::BigInteger(quint32 value)
    : BigInteger()
{
    if (m_valid)
        m_valid = LibCrypto::check(BN_set_word(m_bn, value) == 1, "BN_set_word", __func__);
}

BigInteger::BigInteger(const BigInteger &other)
{
    // A number that never got a value copies as one, without a further log line.
    if (!other.m_bn)
        return;
    m_bn = BN_dup(other.m_bn);
    if (!LibCrypto::check(m_bn != nullptr, "BN_dup", __func__)) {
        m_valid = false;
        dropIfInvalid();
        return;
    }
    m_valid = other.m_valid;
}

BigInteger::~BigInteger()
{
    // Values here are often secrets (SRP private values, session key parts).
    BN_clear_free(m_bn);
    wipeExport();
}

BigInteger &BigInteger::operator=(const BigInteger &other)
{
    if (this == &other)
        return *this;
    if (!m_bn || !other.m_bn) {
        m_valid = false;
        return *this;
    }
    m_valid = LibCrypto::check(BN_copy(m_bn, other.m_bn) != nullptr, "BN_copy", __func__)
        && other.m_valid;
    return *this;
}

BigInteger BigInteger::operator+(const BigInteger &other)
{
    if (m_valid && other.m_valid)
        m_valid = LibCrypto::check(BN_add(m_bn, m_bn, other.m_bn) == 1, "BN_add", __func__);
    else
        m_valid = false;
    return *this;
}

BigInteger BigInteger::operator-(const BigInteger &other)
{
    if (m_valid && other.m_valid)
        m_valid = LibCrypto::check(BN_sub(m_bn, m_bn, other.m_bn) == 1, "BN_sub", __func__);
    else
        m_valid = false;
    return *this;
}

BigInteger BigInteger::operator*(const BigInteger &other)
{
    if (!m_valid || !other.m_valid) {
        m_valid = false;
        return *this;
    }
    const LibCrypto::BnContext context(BN_CTX_new_ex(LibCrypto::context()));
    m_valid = LibCrypto::check(context != nullptr, "BN_CTX_new_ex", __func__)
        && LibCrypto::check(BN_mul(m_bn, m_bn, other.m_bn, context.get()) == 1, "BN_mul", __func__);
    return *this;
}

bool BigInteger::setBytesLE(const uchar *bytes, int len)
{
    if (!m_bn) {
        m_valid = false;
        return false;
    }
    if (len <= 0) {
        BN_zero(m_bn);
        m_valid = true;
        return true;
    }
    if (!bytes) {
        TLOG_CRITICAL(LogCat::Default) << "No bytes given for a number of" << len << "bytes";
        m_valid = false;
        return false;
    }
    m_valid = LibCrypto::check(BN_lebin2bn(bytes, len, m_bn) != nullptr, "BN_lebin2bn", __func__);
    return m_valid;
}

bool BigInteger::setRandom(int bits)
{
    if (!m_bn) {
        m_valid = false;
        return false;
    }
    // The private generator: these values are the login's secret exponents.
    // Drawn from the private context like every other libcrypto use: first touches of the
    // shared default context from several threads have leaked provider objects in OpenSSL 3.0.
    const LibCrypto::BnContext context(BN_CTX_new_ex(LibCrypto::context()));
    m_valid =
        LibCrypto::check(context != nullptr, "BN_CTX_new_ex", __func__)
        && LibCrypto::check(
            BN_priv_rand_ex(m_bn, bits, BN_RAND_TOP_ONE, BN_RAND_BOTTOM_ODD, 0, context.get()) == 1,
            "BN_priv_rand_ex", __func__);
    return m_valid;
}

BigInteger BigInteger::powMod(const BigInteger &exponent, const BigInteger &modulus) const
{
    BigInteger result;
    if (!result.m_valid || !m_valid || !exponent.m_valid || !modulus.m_valid) {
        result.m_valid = false;
        return result;
    }
    const LibCrypto::BnContext context(BN_CTX_new_ex(LibCrypto::context()));
    if (!LibCrypto::check(context != nullptr, "BN_CTX_new_ex", __func__)) {
        result.m_valid = false;
        return result;
    }
    // Reducing first keeps the result in 0 to modulus - 1 for a negative base as well.
    BigInteger base;
    BigInteger power(exponent);
    if (!base.m_valid || !power.m_valid
        || !LibCrypto::check(BN_nnmod(base.m_bn, m_bn, modulus.m_bn, context.get()) == 1,
                             "BN_nnmod", __func__)) {
        result.m_valid = false;
        return result;
    }
    // Exponents are secret (SRP private values); the constant-time path exists only for odd
    // moduli, which the login's prime is.
    if (BN_is_odd(modulus.m_bn))
        BN_set_flags(power.m_bn, BN_FLG_CONSTTIME);
    result.m_valid = LibCrypto::check(
        BN_mod_exp(result.m_bn, base.m_bn, power.m_bn, modulus.m_bn, context.get()) == 1,
        "BN_mod_exp", __func__);
    return result;
}

int BigInteger::byteCount() const
{
    return m_valid ? BN_num_bytes(m_bn) : 0;
}

quint32 BigInteger::toUInt32() const
{
    return m_valid ? quint32(BN_get_word(m_bn)) : 0;
}

const uchar *BigInteger::toBytesLE() const
{
    wipeExport();
    if (!m_valid)
        return nullptr;
    const int count = BN_num_bytes(m_bn);
    m_export = QByteArray(count, '\0');
    auto *bytes = reinterpret_cast<uchar *>(m_export.data());
    if (count > 0
        && !LibCrypto::check(BN_bn2lebinpad(m_bn, bytes, count) == count, "BN_bn2lebinpad",
                             __func__)) {
        wipeExport();
        return nullptr;
    }
    return bytes;
}

bool BigInteger::isNegative() const
{
    return m_valid && BN_is_negative(m_bn);
}

void BigInteger::dropIfInvalid()
{
    // Without a value there is nothing to set later: the number stays invalid for good.
    if (!m_valid) {
        BN_free(m_bn);
        m_bn = nullptr;
    }
}

void BigInteger::wipeExport() const
{
    if (!m_export.isEmpty())
        OPENSSL_cleanse(m_export.data(), size_t(m_export.size()));
    m_export.clear();
}
