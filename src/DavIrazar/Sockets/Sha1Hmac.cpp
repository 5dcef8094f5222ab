/*
 * Computes one HMAC-SHA1 over bytes added to a libcrypto MAC context keyed at construction. The
 * state starts Failed, and only a constructor that succeeds in full makes it Adding. finish()
 * moves it to Finished, after which further calls fail, so each object yields one digest. The
 * stored digest and the local result buffer are wiped with OPENSSL_cleanse.
 */
#include "Sha1Hmac.h"

#include "LibCrypto_p.h"
#include "Logger/Log.h"
#include "Logger/LogCategories.h"

#include <openssl/core_names.h>
#include <openssl/crypto.h>
#include <openssl/evp.h>
#include <openssl/params.h>

#include <algorithm>

Sha1Hmac::Sha1Hmac(const QByteArray &key)
{
    // Only the first KeyLength bytes are used; a longer key is cut short, not rejected.
    if (key.size() < KeyLength) {
        TLOG_CRITICAL(LogCat::Default)
            << "HMAC key has" << key.size() << "bytes, it needs" << KeyLength;
        return;
    }
    const LibCrypto::Mac mac = LibCrypto::fetchMac("HMAC", __func__);
    if (!mac)
        return;
    // The context holds its own reference to the algorithm.
    m_context = EVP_MAC_CTX_new(mac.get());
    if (!LibCrypto::check(m_context != nullptr, "EVP_MAC_CTX_new", __func__))
        return;
    // A writable array because the parameter constructor takes a non-const pointer; size 0 lets
    // libcrypto take the length from the terminating NUL.
    char digestName[] = "SHA1";
    const OSSL_PARAM params[] = {
        OSSL_PARAM_construct_utf8_string(OSSL_MAC_PARAM_DIGEST, digestName, 0),
        OSSL_PARAM_construct_end()};
    if (!LibCrypto::check(EVP_MAC_init(m_context, reinterpret_cast<const uchar *>(key.constData()),
                                       KeyLength, params)
                              == 1,
                          "EVP_MAC_init", __func__))
        return;
    m_state = State::Adding;
}

Sha1Hmac::~Sha1Hmac()
{
    EVP_MAC_CTX_free(m_context);
    OPENSSL_cleanse(m_digest, sizeof m_digest);
}

bool Sha1Hmac::addData(const QByteArray &data)
{
    // Also reached after finish(): there is no reset, so a second message needs a new object.
    if (m_state != State::Adding) {
        m_state = State::Failed;
        return false;
    }
    if (!LibCrypto::check(EVP_MAC_update(m_context,
                                         reinterpret_cast<const uchar *>(data.constData()),
                                         size_t(data.size()))
                              == 1,
                          "EVP_MAC_update", __func__)) {
        m_state = State::Failed;
        return false;
    }
    return true;
}

bool Sha1Hmac::finish()
{
    if (m_state != State::Adding) {
        m_state = State::Failed;
        return false;
    }
    size_t length = 0;
    uchar result[EVP_MAX_MD_SIZE];
    if (!LibCrypto::check(EVP_MAC_final(m_context, result, &length, sizeof result) == 1
                              && length == DigestLength,
                          "EVP_MAC_final", __func__)) {
        m_state = State::Failed;
        return false;
    }
    std::copy(result, result + DigestLength, m_digest);
    OPENSSL_cleanse(result, sizeof result);
    m_state = State::Finished;
    return true;
}

const uchar *Sha1Hmac::compute(const QByteArray &data)
{
    // Null when adding or finishing failed, which includes a second call on the same object.
    return addData(data) && finish() ? m_digest : nullptr;
}
