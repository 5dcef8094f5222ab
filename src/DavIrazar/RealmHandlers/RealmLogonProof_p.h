#pragma once

#include "RealmLogonProof.h"

#include <functional>

// The parts of the proof builder that tests reach: one computation with a given secret (no
// redraw) and the redraw loop over a supplied source of secrets.
class RealmLogonProofBuilder
{
public:
    // Everything computed from one secret; S stays here and never leaves the builder's callers.
    struct Values
    {
        QByteArray A;
        QByteArray S;
        QByteArray K;
        QByteArray M1;
        QByteArray M2;
        bool isValid() const { return !M2.isEmpty(); }
        // A value the client controls has a zero byte where minimal-width hashing would drop it.
        bool isAmbiguous() const;
    };

    static Values compute(const RealmLogonProof::Challenge &challenge, const QByteArray &account,
                          const QByteArray &password, const QByteArray &secret,
                          Srp6::Width width = Srp6::Width::Fixed);

    // The redraw loop of RealmLogonProof::build with secrets taken from drawSecret (little-endian
    // bytes; empty for a failed draw).
    static RealmLogonProof build(const RealmLogonProof::Challenge &challenge,
                                 const QByteArray &account, const QByteArray &password,
                                 const std::function<QByteArray()> &drawSecret,
                                 Srp6::Width width = Srp6::Width::Fixed);
};
