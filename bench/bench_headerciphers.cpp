// The world header ciphers, one call per header piece as the world socket makes them, against
// raw RC4 (libcrypto's EVP interface on a bare context, no wrapper) over pieces of the same
// sizes. Build 8606 enciphers 6 bytes per client header and deciphers 4 per server header;
// build 12340 deciphers the first byte alone and then the 3 or 4 bytes that follow.

#include "ProtocolSeeds.h"
#include "WorldEncryptor243.h"
#include "WorldEncryptor335.h"

#include <benchmark/benchmark.h>

#include <openssl/evp.h>
#include <openssl/provider.h>

#include <array>
#include <initializer_list>
#include <memory>

namespace {

// The same 40-byte key is given to both builds' encryptors by enabledEncryptor.
const QByteArray kSessionKey(40, '\x5C');

// RC4 as libcrypto gives it: keyed with 20 bytes, 1024 keystream bytes dropped.
class RawRc4
{
public:
    RawRc4()
    {
        // A library context of its own, with the default and legacy providers loaded, since RC4 is
        // offered by the legacy provider; if the fetch fails, m_cipher stays null and valid()
        // reports it.
        m_context = OSSL_LIB_CTX_new();
        OSSL_PROVIDER_load(m_context, "default");
        OSSL_PROVIDER_load(m_context, "legacy");
        m_cipher = EVP_CIPHER_fetch(m_context, "RC4", nullptr);
        m_state = EVP_CIPHER_CTX_new();
        const std::array<unsigned char, 20> key{};
        // The first init fixes the cipher, set_key_length sets RC4's key to 20 bytes, and only
        // then does the second init, with a null cipher, key the context at that length.
        EVP_EncryptInit_ex2(m_state, m_cipher, nullptr, nullptr, nullptr);
        EVP_CIPHER_CTX_set_key_length(m_state, int(key.size()));
        EVP_EncryptInit_ex2(m_state, nullptr, key.data(), nullptr, nullptr);
        // The output overwrites drop itself; only the advance of the keystream matters.
        std::array<unsigned char, 1024> drop{};
        int written = 0;
        EVP_EncryptUpdate(m_state, drop.data(), &written, drop.data(), int(drop.size()));
    }
    ~RawRc4()
    {
        EVP_CIPHER_CTX_free(m_state);
        EVP_CIPHER_free(m_cipher);
        OSSL_LIB_CTX_free(m_context);
    }
    bool valid() const { return m_cipher != nullptr; }
    // Enciphers in place; each call continues the keystream where the last left off, so piece
    // sizes change the number of calls, not the output.
    void process(unsigned char *data, int length)
    {
        int written = 0;
        EVP_EncryptUpdate(m_state, data, &written, data, length);
    }

private:
    OSSL_LIB_CTX *m_context = nullptr;
    EVP_CIPHER *m_cipher = nullptr;
    EVP_CIPHER_CTX *m_state = nullptr;
};

// pieces are consecutive slices of one 8-byte header, one call each, so their sum must stay within
// 8. One item is one whole header, however many pieces it takes.
void rawRc4(benchmark::State &state, std::initializer_list<int> pieces)
{
    RawRc4 rc4;
    if (!rc4.valid()) {
        state.SkipWithError("RC4 is not available");
        return;
    }
    std::array<unsigned char, 8> header{};
    for (auto _ : state) {
        int offset = 0;
        for (int piece : pieces) {
            rc4.process(header.data() + offset, piece);
            offset += piece;
        }
        benchmark::DoNotOptimize(header.data());
    }
    state.SetItemsProcessed(state.iterations());
}

// Only declared; each build's specialisation below constructs its encryptor and switches
// encryption on.
template<class Encryptor>
std::unique_ptr<Encryptor> enabledEncryptor();

template<>
std::unique_ptr<WorldEncryptor243> enabledEncryptor()
{
    // Build 8606 takes one seed, build 12340 one seed per direction.
    auto encryptor = std::make_unique<WorldEncryptor243>(ProtocolSeeds().seed8606());
    encryptor->enableEncryption(kSessionKey);
    return encryptor;
}

template<>
std::unique_ptr<WorldEncryptor335> enabledEncryptor()
{
    const ProtocolSeeds seeds;
    auto encryptor = std::make_unique<WorldEncryptor335>(seeds.seed12340ServerToClient(),
                                                         seeds.seed12340ClientToServer());
    encryptor->enableEncryption(kSessionKey);
    return encryptor;
}

template<class Encryptor>
void encrypt(benchmark::State &state)
{
    const auto encryptor = enabledEncryptor<Encryptor>();
    // The benchmark then ends with an error, which Reporter records as FAILED for every target
    // naming it.
    if (!encryptor->isEnabled()) {
        state.SkipWithError("the cipher could not be switched on");
        return;
    }
    std::array<uchar, 8> header{};
    for (auto _ : state) {
        // Always 6 bytes for both builds, so both Encrypt6 ratios are taken against
        // RawRc4/Pieces6.
        encryptor->encrypt(header.data(), 6);
        benchmark::DoNotOptimize(header.data());
    }
    state.SetItemsProcessed(state.iterations());
}

template<class Encryptor>
void decrypt(benchmark::State &state, std::initializer_list<int> pieces)
{
    const auto encryptor = enabledEncryptor<Encryptor>();
    if (!encryptor->isEnabled()) {
        state.SkipWithError("the cipher could not be switched on");
        return;
    }
    std::array<uchar, 8> header{};
    for (auto _ : state) {
        int offset = 0;
        for (int piece : pieces) {
            // Pieces follow one another in the header: {1, 3} deciphers byte 0, then bytes 1 to 3.
            encryptor->decrypt(header.data() + offset, piece);
            offset += piece;
        }
        benchmark::DoNotOptimize(header.data());
    }
    state.SetItemsProcessed(state.iterations());
}

// Non-template wrappers give BENCHMARK_CAPTURE a plain function name for each build.
void decrypt243(benchmark::State &state, std::initializer_list<int> pieces)
{
    decrypt<WorldEncryptor243>(state, pieces);
}

void decrypt335(benchmark::State &state, std::initializer_list<int> pieces)
{
    decrypt<WorldEncryptor335>(state, pieces);
}

} // namespace

// These names are the keys ratios() looks up, so renaming one leaves its targets MISSING.
BENCHMARK_CAPTURE(rawRc4, Pieces6, {6})->Name("RawRc4/Pieces6");
BENCHMARK_CAPTURE(rawRc4, Pieces4, {4})->Name("RawRc4/Pieces4");
BENCHMARK_CAPTURE(rawRc4, Pieces1And3, {1, 3})->Name("RawRc4/Pieces1And3");
BENCHMARK_CAPTURE(rawRc4, Pieces1And4, {1, 4})->Name("RawRc4/Pieces1And4");
BENCHMARK_TEMPLATE(encrypt, WorldEncryptor243)->Name("HeaderCipher243/Encrypt6");
BENCHMARK_CAPTURE(decrypt243, Decrypt4, {4})->Name("HeaderCipher243/Decrypt4");
BENCHMARK_TEMPLATE(encrypt, WorldEncryptor335)->Name("HeaderCipher335/Encrypt6");
BENCHMARK_CAPTURE(decrypt335, Decrypt1And3, {1, 3})->Name("HeaderCipher335/Decrypt1And3");
BENCHMARK_CAPTURE(decrypt335, Decrypt1And4, {1, 4})->Name("HeaderCipher335/Decrypt1And4");
