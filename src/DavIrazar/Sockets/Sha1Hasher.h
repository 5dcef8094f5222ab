#pragma once

#include <QtGlobal>

#include <openssl/types.h>

#include <initializer_list>

class BigInteger;

// SHA-1 over a run of bytes and numbers, for the login's SRP6 proofs and the world
// authentication digest. One digest per hasher (or per reset). A failed libcrypto step is logged
// as critical and makes every later call of this digest return false.
class Sha1Hasher
{
public:
    static constexpr int DigestLength = 20;

    Sha1Hasher();
    ~Sha1Hasher();
    Sha1Hasher(const Sha1Hasher &) = delete;
    Sha1Hasher &operator=(const Sha1Hasher &) = delete;

    // Begins a new digest, discarding what was added and any earlier failure.
    bool reset();
    bool addData(const void *bytes, int len);
    // Adds each number's toBytesLE() bytes (byteCount() of them, so a zero adds nothing) in the
    // order given, up to the first null pointer. An invalid number fails the digest.
    bool addNumbers(std::initializer_list<const BigInteger *> numbers);
    // Completes the digest into digest(); a further digest needs reset().
    bool finish();
    // The 20 bytes of the last successful finish(); zeros before that.
    const uchar *digest() const { return m_digest; }

private:
    enum class State { Adding, Finished, Failed };

    bool fail();

    EVP_MD *m_md = nullptr;
    EVP_MD_CTX *m_context = nullptr;
    State m_state = State::Failed;
    uchar m_digest[DigestLength] = {};
};
