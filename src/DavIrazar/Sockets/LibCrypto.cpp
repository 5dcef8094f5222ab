#include "LibCrypto_p.h"

#include "Logger/Log.h"
#include "Logger/LogCategories.h"

#include <openssl/crypto.h>
#include <openssl/err.h>
#include <openssl/provider.h>

#include <atomic>

namespace {

std::atomic<int> s_failCountdown{0};

// Every queued libcrypto error of this thread as text; the queue is left empty.
QByteArray takeErrors()
{
    QByteArray text;
    unsigned long code;
    while ((code = ERR_get_error()) != 0) {
        char buffer[256];
        ERR_error_string_n(code, buffer, sizeof buffer);
        if (!text.isEmpty())
            text += "; ";
        text += buffer;
    }
    return text.isEmpty() ? QByteArrayLiteral("no error queued") : text;
}

// The call as a log line shows it: the fetch and the algorithm it asked for.
QByteArray fetchCall(const char *fetch, const char *name)
{
    return QByteArray(fetch) + '(' + name + ')';
}

void logFailure(const char *call, const char *function)
{
    const QByteArray errors = takeErrors();
    TLOG_IMPL(LogCat::Default, critical, QtCriticalMsg, function).noquote()
        << "libcrypto call" << call << "failed:" << errors;
}

// Built once per process; torn down before libcrypto's own exit handler runs, which was
// registered (by the explicit initialisation) before this object finished construction.
struct PrivateContext
{
    OSSL_LIB_CTX *context = nullptr;
    OSSL_PROVIDER *defaultProvider = nullptr;
    OSSL_PROVIDER *legacyProvider = nullptr;

    PrivateContext()
    {
        if (OPENSSL_init_crypto(0, nullptr) != 1) {
            logFailure("OPENSSL_init_crypto", "PrivateContext");
            return;
        }
        context = OSSL_LIB_CTX_new();
        if (!context) {
            logFailure("OSSL_LIB_CTX_new", "PrivateContext");
            return;
        }
        defaultProvider = OSSL_PROVIDER_load(context, "default");
        if (!defaultProvider) {
            logFailure("OSSL_PROVIDER_load(default)", "PrivateContext");
            OSSL_LIB_CTX_free(context);
            context = nullptr;
            return;
        }
        legacyProvider = OSSL_PROVIDER_load(context, "legacy");
        if (!legacyProvider)
            logFailure("OSSL_PROVIDER_load(legacy)", "PrivateContext");
    }
    ~PrivateContext()
    {
        if (legacyProvider)
            OSSL_PROVIDER_unload(legacyProvider);
        if (defaultProvider)
            OSSL_PROVIDER_unload(defaultProvider);
        OSSL_LIB_CTX_free(context);
    }
    PrivateContext(const PrivateContext &) = delete;
    PrivateContext &operator=(const PrivateContext &) = delete;
};

} // namespace

OSSL_LIB_CTX *LibCrypto::context()
{
    static const PrivateContext privateContext;
    return privateContext.context;
}

LibCrypto::Digest LibCrypto::fetchDigest(const char *name, const char *function)
{
    OSSL_LIB_CTX *ctx = context();
    if (!check(ctx != nullptr, "OSSL_LIB_CTX_new", function))
        return {};
    Digest digest(EVP_MD_fetch(ctx, name, nullptr));
    if (!check(digest != nullptr, fetchCall("EVP_MD_fetch", name).constData(), function))
        return {};
    return digest;
}

LibCrypto::Mac LibCrypto::fetchMac(const char *name, const char *function)
{
    OSSL_LIB_CTX *ctx = context();
    if (!check(ctx != nullptr, "OSSL_LIB_CTX_new", function))
        return {};
    Mac mac(EVP_MAC_fetch(ctx, name, nullptr));
    if (!check(mac != nullptr, fetchCall("EVP_MAC_fetch", name).constData(), function))
        return {};
    return mac;
}

LibCrypto::Cipher LibCrypto::fetchCipher(const char *name, const char *function)
{
    OSSL_LIB_CTX *ctx = context();
    if (!check(ctx != nullptr, "OSSL_LIB_CTX_new", function))
        return {};
    Cipher cipher(EVP_CIPHER_fetch(ctx, name, nullptr));
    if (!check(cipher != nullptr, fetchCall("EVP_CIPHER_fetch", name).constData(), function))
        return {};
    return cipher;
}

bool LibCrypto::check(bool ok, const char *call, const char *function)
{
    if (ok) {
        int left = s_failCountdown.load(std::memory_order_relaxed);
        while (left > 0
               && !s_failCountdown.compare_exchange_weak(left, left - 1,
                                                         std::memory_order_relaxed)) { }
        if (left == 1)
            ok = false;
    }
    if (!ok)
        logFailure(call, function);
    return ok;
}

void LibCrypto::failNthCheck(int n)
{
    s_failCountdown.store(n > 0 ? n : 0, std::memory_order_relaxed);
}
