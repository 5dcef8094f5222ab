#pragma once

#include <openssl/bn.h>
#include <openssl/evp.h>

#include <memory>

// The crypto helpers' access to libcrypto: one library context of their own that offers RC4
// beside the ordinary algorithms, owned handles, and the one place where a failed call is logged.
// Private to the helpers; nothing outside src/DavIrazar/Sockets uses it (tests excepted).
class LibCrypto
{
public:
    template<typename T, void (*Free)(T *)>
    struct Deleter
    {
        void operator()(T *handle) const { Free(handle); }
    };
    using Digest = std::unique_ptr<EVP_MD, Deleter<EVP_MD, EVP_MD_free>>;
    using DigestContext = std::unique_ptr<EVP_MD_CTX, Deleter<EVP_MD_CTX, EVP_MD_CTX_free>>;
    using Mac = std::unique_ptr<EVP_MAC, Deleter<EVP_MAC, EVP_MAC_free>>;
    using MacContext = std::unique_ptr<EVP_MAC_CTX, Deleter<EVP_MAC_CTX, EVP_MAC_CTX_free>>;
    using Cipher = std::unique_ptr<EVP_CIPHER, Deleter<EVP_CIPHER, EVP_CIPHER_free>>;
    using CipherContext =
        std::unique_ptr<EVP_CIPHER_CTX, Deleter<EVP_CIPHER_CTX, EVP_CIPHER_CTX_free>>;
    using BnContext = std::unique_ptr<BN_CTX, Deleter<BN_CTX, BN_CTX_free>>;

    // The private library context with the default and legacy providers loaded, built on first
    // use. The process's default context is left alone: loading the legacy provider there
    // would switch its default provider off and disturb Qt's TLS. Null only when the context
    // or its default provider could not be set up (logged once); a missing legacy provider is
    // logged once and shows again as a failed RC4 fetch.
    static OSSL_LIB_CTX *context();

    // Fetches from the private context; null after a logged failure. function names the caller
    // in the log line.
    static Digest fetchDigest(const char *name, const char *function);
    static Mac fetchMac(const char *name, const char *function);
    static Cipher fetchCipher(const char *name, const char *function);

    // True when ok. Otherwise writes one critical line naming the call, the calling function and
    // libcrypto's queued errors, empties that queue and returns false.
    static bool check(bool ok, const char *call, const char *function);

    // Test seam: the n-th check from now on fails as if libcrypto had failed (1 = the next
    // one); 0 switches the seam off. Lets tests walk every failure path deterministically.
    static void failNthCheck(int n);
};
