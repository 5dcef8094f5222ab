/*
 * Wraps a libcrypto RC4 context as a running keystream. The constructor fetches the cipher and
 * fixes the key length without keying; setKey() starts the keystream, and process() combines bytes
 * in place, carrying the position over between calls. m_keyed gates process(), and a failed key or
 * update step clears it, so the stream must be rekeyed before it is used again.
 */
#include "Rc4Stream.h"

#include "LibCrypto_p.h"
#include "Logger/Log.h"
#include "Logger/LogCategories.h"

#include <openssl/evp.h>

Rc4Stream::Rc4Stream(int keyLength)
    : m_keyLength(keyLength)
{
    LibCrypto::Cipher cipher = LibCrypto::fetchCipher("RC4", __func__);
    if (!cipher)
        return;
    LibCrypto::CipherContext context(EVP_CIPHER_CTX_new());
    // The key length must be set after the cipher is attached and before any key is given;
    // setKey() re-initialises with a null cipher, which keeps this length.
    if (!LibCrypto::check(context != nullptr, "EVP_CIPHER_CTX_new", __func__)
        || !LibCrypto::check(
            EVP_EncryptInit_ex2(context.get(), cipher.get(), nullptr, nullptr, nullptr) == 1,
            "EVP_EncryptInit_ex2", __func__)
        || !LibCrypto::check(EVP_CIPHER_CTX_set_key_length(context.get(), keyLength) == 1,
                             "EVP_CIPHER_CTX_set_key_length", __func__))
        return;
    // Ownership passes to the members only once every step worked; an early return leaves
    // m_context null, so isValid() is false and setKey() refuses.
    m_cipher = cipher.release();
    m_context = context.release();
}

Rc4Stream::~Rc4Stream()
{
    EVP_CIPHER_CTX_free(m_context);
    EVP_CIPHER_free(m_cipher);
}

bool Rc4Stream::setKey(const uchar *key)
{
    // Cleared first, so a failed rekey also stops process() from running on the old keystream.
    m_keyed = false;
    if (!m_context || !key) {
        TLOG_CRITICAL(LogCat::Default) << "RC4 stream cannot be keyed: it has no cipher or key";
        return false;
    }
    m_keyed = LibCrypto::check(EVP_EncryptInit_ex2(m_context, nullptr, key, nullptr, nullptr) == 1,
                               "EVP_EncryptInit_ex2", __func__);
    return m_keyed;
}

bool Rc4Stream::process(int len, uchar *data)
{
    if (!m_keyed) {
        TLOG_CRITICAL(LogCat::Default) << "RC4 stream used without a key";
        return false;
    }
    if (len < 0 || (len > 0 && !data)) {
        TLOG_CRITICAL(LogCat::Default) << "RC4 stream cannot process" << len << "bytes";
        return false;
    }
    if (len == 0)
        return true;
    int written = 0;
    // In place: libcrypto allows the output to be exactly the input buffer.
    if (!LibCrypto::check(EVP_EncryptUpdate(m_context, data, &written, data, len) == 1
                              && written == len,
                          "EVP_EncryptUpdate", __func__)) {
        // A stream that lost its place must not be used again: the peer's would not match.
        m_keyed = false;
        return false;
    }
    return true;
}
