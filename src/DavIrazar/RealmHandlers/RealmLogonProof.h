#pragma once

#include "Srp6.h"

#include <QByteArray>

// The client's answer to a logon challenge: draws the secret a and computes A, the session key
// and the proofs M1 and M2. The secret is drawn again while A's top byte, S's low byte, K's last
// byte or M1's last byte is zero: then the minimal-width and fixed-width forms of every value the
// client controls coincide. B and the salt are the server's: where their forms differ, the
// width passed in decides (the handler picks it).
class RealmLogonProof
{
public:
    // The server's values as received (little-endian): B, s and N of 32 bytes, g of one.
    struct Challenge
    {
        QByteArray B;
        QByteArray g;
        QByteArray N;
        QByteArray salt;
    };

    // Draws at most this many secrets before giving up: a server whose values make every draw
    // ambiguous (B = k v mod N, g of 0 or 1) would otherwise hold the thread forever.
    static constexpr int kMaxDraws = 32;

    // account and password upper-cased and encoded (AccountText); width: how B and the salt are
    // hashed. Invalid on a libcrypto failure or when no draw gave an unambiguous proof.
    static RealmLogonProof build(const Challenge &challenge, const QByteArray &account,
                                 const QByteArray &password,
                                 Srp6::Width width = Srp6::Width::Fixed);

    bool isValid() const { return !m_M2.isEmpty(); }
    // A (32 bytes), M1 (20), the session key K (40) and the M2 (20) the server must return.
    QByteArray A() const { return m_A; }
    QByteArray M1() const { return m_M1; }
    QByteArray sessionKey() const { return m_K; }
    QByteArray M2() const { return m_M2; }
    // How many secrets were drawn.
    int draws() const { return m_draws; }

private:
    friend class RealmLogonProofBuilder;

    QByteArray m_A;
    QByteArray m_M1;
    QByteArray m_K;
    QByteArray m_M2;
    int m_draws = 0;
};
