/*
 * Wraps one libcrypto SHA-1 context in a small state machine. Adding accepts data, finish() moves
 * the state to Finished, and any failed step moves it to Failed, where every call but reset()
 * returns false. The digest algorithm and context are created on the first reset() and reused by
 * later ones.
 */
#include "Sha1Hasher.h"

#include "BigInteger.h"
#include "LibCrypto_p.h"
#include "Logger/Log.h"
#include "Logger/LogCategories.h"

#include <openssl/evp.h>

#include <algorithm>

Sha1Hasher::Sha1Hasher()
{
    reset();
}

Sha1Hasher::~Sha1Hasher()
{
    EVP_MD_CTX_free(m_context);
    EVP_MD_free(m_md);
}

bool Sha1Hasher::reset()
{
    // Failed is set first, so each early return below leaves the hasher unusable until a reset
    // succeeds.
    m_state = State::Failed;
    if (!m_md) {
        m_md = LibCrypto::fetchDigest("SHA1", __func__).release();
        if (!m_md)
            return false;
    }
    if (!m_context) {
        m_context = EVP_MD_CTX_new();
        if (!LibCrypto::check(m_context != nullptr, "EVP_MD_CTX_new", __func__))
            return false;
    }
    if (!LibCrypto::check(EVP_DigestInit_ex2(m_context, m_md, nullptr) == 1, "EVP_DigestInit_ex2",
                          __func__))
        return false;
    m_state = State::Adding;
    return true;
}

bool Sha1Hasher::addData(const void *bytes, int len)
{
    if (m_state != State::Adding)
        return fail();
    if (len < 0 || (len > 0 && !bytes)) {
        TLOG_CRITICAL(LogCat::Default) << "Cannot hash" << len << "bytes";
        return fail();
    }
    if (len == 0)
        return true;
    if (!LibCrypto::check(EVP_DigestUpdate(m_context, bytes, size_t(len)) == 1, "EVP_DigestUpdate",
                          __func__))
        return fail();
    return true;
}

bool Sha1Hasher::addNumbers(std::initializer_list<const BigInteger *> numbers)
{
    for (const BigInteger *number : numbers) {
        // A null pointer ends the list: {&a, nullptr, &b} hashes only a and returns true.
        if (!number)
            break;
        if (!number->isValid()) {
            TLOG_CRITICAL(LogCat::Default) << "A number to hash holds no valid value";
            return fail();
        }
        const uchar *bytes = number->toBytesLE();
        if (!bytes || !addData(bytes, number->byteCount()))
            return fail();
    }
    // For an empty list this reports whether the hasher was still adding, so an earlier failure
    // shows as false.
    return m_state == State::Adding;
}

bool Sha1Hasher::finish()
{
    if (m_state != State::Adding)
        return fail();
    unsigned int length = 0;
    uchar result[EVP_MAX_MD_SIZE];
    if (!LibCrypto::check(EVP_DigestFinal_ex(m_context, result, &length) == 1
                              && length == DigestLength,
                          "EVP_DigestFinal_ex", __func__))
        return fail();
    std::copy(result, result + DigestLength, m_digest);
    m_state = State::Finished;
    return true;
}

bool Sha1Hasher::fail()
{
    // Reached when data or finish() follows a finished digest; digest() keeps its bytes, but the
    // state turns Failed.
    if (m_state == State::Finished) {
        TLOG_CRITICAL(LogCat::Default) << "The digest is already finished; reset the hasher first";
    }
    m_state = State::Failed;
    return false;
}
