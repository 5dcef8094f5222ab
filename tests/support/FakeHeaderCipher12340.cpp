#include "FakeHeaderCipher12340.h"

#include "FakeServer.h"

#include <openssl/core_names.h>
#include <openssl/provider.h>

namespace {

// RC4 lives in the legacy provider, which the default library context does not load; the fakes
// load it into a context of their own so the rest of the process keeps OpenSSL's defaults.
class LegacyContext
{
public:
    LegacyContext()
        : m_context(OSSL_LIB_CTX_new())
    {
        if (!m_context)
            return;
        m_legacy = OSSL_PROVIDER_load(m_context, "legacy");
        m_default = OSSL_PROVIDER_load(m_context, "default");
        if (m_legacy && m_default)
            m_rc4 = EVP_CIPHER_fetch(m_context, "RC4", nullptr);
        if (!m_rc4)
            qCCritical(lcFakeServer) << "RC4 is not available from OpenSSL's legacy provider";
    }
    ~LegacyContext()
    {
        EVP_CIPHER_free(m_rc4);
        if (m_default)
            OSSL_PROVIDER_unload(m_default);
        if (m_legacy)
            OSSL_PROVIDER_unload(m_legacy);
        OSSL_LIB_CTX_free(m_context);
    }
    LegacyContext(const LegacyContext &) = delete;
    LegacyContext &operator=(const LegacyContext &) = delete;

    const EVP_CIPHER *rc4() const { return m_rc4; }

private:
    OSSL_LIB_CTX *m_context = nullptr;
    OSSL_PROVIDER *m_legacy = nullptr;
    OSSL_PROVIDER *m_default = nullptr;
    EVP_CIPHER *m_rc4 = nullptr;
};

const EVP_CIPHER *rc4()
{
    static LegacyContext context;
    return context.rc4();
}

} // namespace

FakeHeaderCipher12340::FakeHeaderCipher12340(const QByteArray &encryptKey,
                                             const QByteArray &decryptKey)
    : m_encrypt(createStream(encryptKey))
    , m_decrypt(createStream(decryptKey))
{ }

FakeHeaderCipher12340::~FakeHeaderCipher12340()
{
    EVP_CIPHER_CTX_free(m_encrypt);
    EVP_CIPHER_CTX_free(m_decrypt);
}

EVP_CIPHER_CTX *FakeHeaderCipher12340::createStream(const QByteArray &key)
{
    const EVP_CIPHER *cipher = rc4();
    if (!cipher || key.size() != 20)
        return nullptr;
    EVP_CIPHER_CTX *stream = EVP_CIPHER_CTX_new();
    // RC4's default key is 16 bytes: the length must be set before the key goes in.
    bool ok = stream && EVP_EncryptInit_ex2(stream, cipher, nullptr, nullptr, nullptr) == 1
        && EVP_CIPHER_CTX_set_key_length(stream, 20) == 1
        && EVP_EncryptInit_ex2(stream, nullptr,
                               reinterpret_cast<const unsigned char *>(key.constData()), nullptr,
                               nullptr)
            == 1;
    if (!ok) {
        EVP_CIPHER_CTX_free(stream);
        return nullptr;
    }
    QByteArray drop(1024, '\0');
    run(stream, drop.data(), int(drop.size()));
    return stream;
}

void FakeHeaderCipher12340::run(EVP_CIPHER_CTX *stream, char *data, int length)
{
    if (!stream || length <= 0)
        return;
    int written = 0;
    auto *bytes = reinterpret_cast<unsigned char *>(data);
    EVP_EncryptUpdate(stream, bytes, &written, bytes, length);
}

void FakeHeaderCipher12340::encrypt(char *data, int length)
{
    run(m_encrypt, data, length);
}

void FakeHeaderCipher12340::decrypt(char *data, int length)
{
    run(m_decrypt, data, length);
}
