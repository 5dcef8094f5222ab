#include "LibCrypto_p.h"

#include "Logger/Log.h"
#include "Logger/LogCategories.h"

#include <openssl/crypto.h>
#include <openssl/err.h>
#include <openssl/provider.h>

#include <QMutex>
#include <QMutexLocker>
#include <QThread>

#include <atomic>
#include <cstring>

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

    // Each algorithm is fetched once and shared by reference count: fetching is slow, and
    // concurrent fetches from several threads have leaked method objects in OpenSSL 3.0.
    QMutex fetchLock;
    EVP_MD *sha1 = nullptr;
    EVP_MAC *hmac = nullptr;
    EVP_CIPHER *rc4 = nullptr;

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
        EVP_MD_free(sha1);
        EVP_MAC_free(hmac);
        EVP_CIPHER_free(rc4);
        if (legacyProvider)
            OSSL_PROVIDER_unload(legacyProvider);
        if (defaultProvider)
            OSSL_PROVIDER_unload(defaultProvider);
        OSSL_LIB_CTX_free(context);
    }
    PrivateContext(const PrivateContext &) = delete;
    PrivateContext &operator=(const PrivateContext &) = delete;
};

PrivateContext &privateContext()
{
    static PrivateContext instance;
    return instance;
}

// The shared method object of one algorithm, fetched on first use (a failed fetch is tried
// again next time), with a reference for the caller; null when it cannot be had.
template<typename Method, Method *(*fetch)(OSSL_LIB_CTX *, const char *, const char *),
         int (*upRef)(Method *)>
Method *sharedMethod(Method *PrivateContext::*slot, const char *name)
{
    PrivateContext &shared = privateContext();
    QMutexLocker locker(&shared.fetchLock);
    Method *&cached = shared.*slot;
    if (!cached && shared.context)
        cached = fetch(shared.context, name, nullptr);
    if (!cached || upRef(cached) != 1)
        return nullptr;
    return cached;
}

// libcrypto frees a thread's own state (its error queue, its random generators) from a
// destructor of the thread's end, which for a QThread runs after QThread::wait() has returned:
// a process that ends right then tears libcrypto down under that destructor. So every thread
// that used libcrypto frees that state itself as it finishes, before anyone waiting for it
// wakes. (The main thread never finishes; the process's exit handles it.)
void freeThreadStateAtThreadEnd()
{
    thread_local bool t_arranged = false;
    if (t_arranged)
        return;
    t_arranged = true;
    if (QThread *thread = QThread::currentThread()) {
        QObject::connect(
            thread, &QThread::finished, thread, [] { OPENSSL_thread_stop(); },
            Qt::DirectConnection);
    }
}

} // namespace

OSSL_LIB_CTX *LibCrypto::context()
{
    return privateContext().context;
}

LibCrypto::Digest LibCrypto::fetchDigest(const char *name, const char *function)
{
    if (!check(context() != nullptr, "OSSL_LIB_CTX_new", function))
        return {};
    Q_ASSERT(std::strcmp(name, "SHA1") == 0);
    Digest digest(sharedMethod<EVP_MD, EVP_MD_fetch, EVP_MD_up_ref>(&PrivateContext::sha1, name));
    if (!check(digest != nullptr, fetchCall("EVP_MD_fetch", name).constData(), function))
        return {};
    return digest;
}

LibCrypto::Mac LibCrypto::fetchMac(const char *name, const char *function)
{
    if (!check(context() != nullptr, "OSSL_LIB_CTX_new", function))
        return {};
    Q_ASSERT(std::strcmp(name, "HMAC") == 0);
    Mac mac(sharedMethod<EVP_MAC, EVP_MAC_fetch, EVP_MAC_up_ref>(&PrivateContext::hmac, name));
    if (!check(mac != nullptr, fetchCall("EVP_MAC_fetch", name).constData(), function))
        return {};
    return mac;
}

LibCrypto::Cipher LibCrypto::fetchCipher(const char *name, const char *function)
{
    if (!check(context() != nullptr, "OSSL_LIB_CTX_new", function))
        return {};
    Q_ASSERT(std::strcmp(name, "RC4") == 0);
    Cipher cipher(
        sharedMethod<EVP_CIPHER, EVP_CIPHER_fetch, EVP_CIPHER_up_ref>(&PrivateContext::rc4, name));
    if (!check(cipher != nullptr, fetchCall("EVP_CIPHER_fetch", name).constData(), function))
        return {};
    return cipher;
}

bool LibCrypto::check(bool ok, const char *call, const char *function)
{
    // Every call into libcrypto is checked here, in the thread that made it.
    freeThreadStateAtThreadEnd();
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
