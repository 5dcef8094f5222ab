/*
 * Bare realm and world client sockets, plus helpers that build the realm logon challenge, the
 * client-side SRP6 proof, the proof message and the world session body, all used from the test's
 * thread. RawRealmClient only piles up bytes, and the test slices them with waitFor and take.
 * clientProof turns the challenge's server key and salt into A, M1, the session key and the M2 the
 * realm should send back. RawWorldClient frames outgoing packets with a 6-byte header and splits
 * incoming bytes into packets, passing only header bytes through the cipher once enableCipher has
 * been called with the realm's session key.
 */
#pragma once

// Bare socket clients for the fakes' own tests: they speak the realm and world protocols from
// first principles (framing, SRP6 client side, client-side header cipher), so the fakes are
// checked by code that is not theirs. They live in the test's thread; waits spin its event loop.

#include "support/FakeBytes.h"
#include "support/FakeCrypto.h"
#include "support/FakeHeaderCipher.h"
#include "support/FakeServer.h"
#include "support/FakeSrp6Server.h"
#include "support/TestWaits.h"

#include <QTcpSocket>
#include <QtEndian>
#include <QtTest>

#include <memory>

namespace RawClients {

using namespace FakeCrypto;

// A bare realm client socket in the test's thread that collects every byte.
class RawRealmClient : public QObject
{
public:
    RawRealmClient()
    {
        // Each arrival is appended, so received holds every unread byte in wire order; take is the
        // only code here that removes bytes.
        connect(&socket, &QTcpSocket::readyRead, this, [this] { received += socket.readAll(); });
        // This handler only ever sets closed and never clears it.
        connect(&socket, &QTcpSocket::disconnected, this, [this] { closed = true; });
    }

    bool connectTo(const FakeServer &server)
    {
        socket.connectToHost(server.address(), server.port());
        // qWaitFor spins the event loop, so the readyRead and disconnected handlers keep running
        // during the wait; false means no connection within the scaled timeout.
        return QTest::qWaitFor([this] { return socket.state() == QAbstractSocket::ConnectedState; },
                               TestWaits::scaled(5000));
    }
    bool waitFor(int bytes)
    {
        // True as soon as at least bytes are buffered; any extra bytes stay for the next take.
        return QTest::qWaitFor([this, bytes] { return received.size() >= bytes; },
                               TestWaits::scaled(5000));
    }
    QByteArray take(int bytes)
    {
        // left and remove clamp to the buffer's size, so asking for more than is buffered returns
        // what there is and empties the buffer instead of failing.
        const QByteArray head = received.left(bytes);
        received.remove(0, bytes);
        return head;
    }

    QTcpSocket socket;
    QByteArray received;
    bool closed = false;
};

inline QByteArray logonChallenge(const QByteArray &account, quint16 build)
{
    FakeByteWriter message;
    // The size counts everything after these four bytes: 30 fixed bytes plus the account, so 34
    // for TEST; the account's length itself goes in one byte, which holds up to 255.
    message.u8(0).u8(0).u16(quint16(30 + account.size()));
    // The explicit length 4 keeps the terminating zero, so each tag given with it takes four
    // bytes.
    message.raw(QByteArray("WoW", 4)).u8(2).u8(4).u8(3).u16(build);
    message.raw(QByteArray("68x", 4)).raw(QByteArray("XSO", 4)).raw("SUne");
    message.u32(240).u32(0x0100007F).u8(quint8(account.size())).raw(account);
    return message.data();
}

// The client half of SRP6, the textbook way round: S = (B - k*g^x)^(a + u*x) mod N.
struct ClientProof
{
    QByteArray publicKey; // A
    QByteArray proof; // M1
    // Derived from S by the fake server's own computeSessionKey; the world client keys its header
    // cipher and world digest with it.
    QByteArray sessionKey;
    // M2 computed locally from A, M1 and K, for comparison with the 20 bytes the realm returns
    // after the proof.
    QByteArray expectedServerProof;
};

// The exponentiation is done independently with OpenSSL bignums, while hashing goes through the
// fake server's helpers so both sides hash at the same width. a is a fresh random 32-byte value,
// so A, S, K and both proofs differ on every call, even for the same account and password.
inline ClientProof clientProof(const QByteArray &account, const QByteArray &password,
                               const QByteArray &serverPublicKey, const QByteArray &salt,
                               HashWidth width)
{
    BN_CTX *context = BN_CTX_new();
    Bignum n = bignumFromLE(modulus());
    Bignum g = bignum();
    BN_set_word(g.get(), generator());
    Bignum a = bignumFromLE(randomBytes(32));
    Bignum clientPublic = bignum();
    BN_mod_exp(clientPublic.get(), g.get(), a.get(), n.get(), context);
    ClientProof result;
    // A is written at a fixed 32-byte width, the size the proof message carries.
    result.publicKey = bignumToLE(clientPublic.get(), 32);

    Bignum x = bignumFromLE(passwordDigest(salt, account, password, width));
    Bignum u =
        bignumFromLE(FakeSrp6Server::computeScrambler(result.publicKey, serverPublicKey, width));
    Bignum gx = bignum();
    BN_mod_exp(gx.get(), g.get(), x.get(), n.get(), context);
    Bignum kgx = bignum();
    Bignum k = bignum();
    BN_set_word(k.get(), multiplier);
    // k*g^x is reduced mod N first so the modular subtraction works on values below N.
    BN_mod_mul(kgx.get(), k.get(), gx.get(), n.get(), context);
    Bignum base = bignum();
    // BN_mod_sub keeps the result in [0, N), so a B smaller than k*g^x still gives a usable base.
    BN_mod_sub(base.get(), bignumFromLE(serverPublicKey).get(), kgx.get(), n.get(), context);
    Bignum exponent = bignum();
    // The exponent a + u*x is kept as a plain integer and not reduced mod N.
    BN_mul(exponent.get(), u.get(), x.get(), context);
    BN_add(exponent.get(), exponent.get(), a.get());
    Bignum s = bignum();
    BN_mod_exp(s.get(), base.get(), exponent.get(), n.get(), context);
    BN_CTX_free(context);

    // S is fixed at 32 bytes before it is hashed into K, as on the server side, so both ends
    // derive the same key.
    result.sessionKey = FakeSrp6Server::computeSessionKey(bignumToLE(s.get(), 32), width);
    result.proof = FakeSrp6Server::computeClientProof(account, salt, result.publicKey,
                                                      serverPublicKey, result.sessionKey, width);
    result.expectedServerProof = FakeSrp6Server::computeServerProof(result.publicKey, result.proof,
                                                                    result.sessionKey, width);
    return result;
}

inline QByteArray proofMessage(const ClientProof &proof)
{
    // Command 1, A, M1, a 20-byte zero field and two zero bytes; with a 32-byte A and a 20-byte M1
    // that is 75 bytes, with no length prefix.
    return FakeByteWriter()
        .u8(1)
        .raw(proof.publicKey)
        .raw(proof.proof)
        .zeros(20)
        .u8(0)
        .u8(0)
        .data();
}

// A bare world client: 6-byte client headers out, 4- or 5-byte server headers in, enciphered
// from enableCipher() on with its own client-side cipher.
class RawWorldClient : public QObject
{
public:
    // build picks the framing: 8606 reads fixed 4-byte server headers, and any other build reads 4
    // or 5 bytes.
    explicit RawWorldClient(int build)
        : m_build(build)
    {
        connect(&socket, &QTcpSocket::readyRead, this, [this] {
            const QByteArray bytes = socket.readAll();
            // rawReceived counts bytes off the wire before any parsing, so a test can see that
            // bytes arrived even when no whole packet has.
            rawReceived += bytes.size();
            m_buffer += bytes;
            // decode may yield several packets or none; a partial header or body stays buffered
            // until the next readyRead.
            decode();
        });
        connect(&socket, &QTcpSocket::disconnected, this, [this] { closed = true; });
    }

    bool connectTo(const FakeServer &server)
    {
        socket.connectToHost(server.address(), server.port());
        return QTest::qWaitFor([this] { return socket.state() == QAbstractSocket::ConnectedState; },
                               TestWaits::scaled(5000));
    }

    void enableCipher(const QByteArray &key, const FakeSeeds &seeds)
    {
        // decode deciphers header bytes as it takes them, so this must be called before the event
        // loop runs again; a header already taken stays as it was read.
        m_cipher = FakeHeaderCipher::create(m_build, key, seeds, FakeHeaderCipher::ClientSide);
    }

    void send(quint16 opcode, const QByteArray &body)
    {
        // The size is big-endian and counts the 4-byte opcode field plus the body, so an empty
        // body gives 4; the opcode fills two little-endian bytes and the last two bytes stay zero.
        QByteArray header(6, '\0');
        qToBigEndian(quint16(body.size() + 4), header.data());
        qToLittleEndian(opcode, header.data() + 2);
        if (m_cipher)
            m_cipher->encrypt(header.data(), 6);
        socket.write(header + body);
    }

    // The next server packet, waiting for it if need be.
    bool next(FakeWorldPacket &packet, quint16 expectedOpcode)
    {
        // On timeout packet is left untouched and lastHeaderLength keeps its old value.
        if (!QTest::qWaitFor([this] { return !packets.isEmpty(); }, TestWaits::scaled(5000)))
            return false;
        packet = packets.takeFirst();
        // headerLengths gains an entry as each header completes, sometimes before its body
        // arrives, so its front always belongs to the front packet.
        lastHeaderLength = headerLengths.takeFirst();
        if (packet.opcode != expectedOpcode)
            qWarning() << "expected opcode" << expectedOpcode << "got" << packet.opcode;
        // A mismatch still consumes the packet, so a test that carries on reads the one after it.
        return packet.opcode == expectedOpcode;
    }

    QTcpSocket socket;
    QList<FakeWorldPacket> packets;
    QList<int> headerLengths;
    int lastHeaderLength = 0;
    int rawReceived = 0;
    bool closed = false;

private:
    // A two-stage loop: first a header, then a body of size minus the 2 opcode bytes. It runs
    // until the buffer can't finish the current stage and keeps its place across calls in
    // m_header, m_haveHeader, m_size and m_opcode.
    void decode()
    {
        for (;;) {
            if (!m_haveHeader) {
                // 8606 headers are always 4 bytes and are taken whole; other builds take one byte
                // first because its top bit decides the header's length.
                const int first = m_build == 8606 ? 4 : 1;
                // m_header keeps a byte already taken across calls, so it is not taken and
                // deciphered a second time when the rest arrives later.
                if (m_header.isEmpty()) {
                    if (m_buffer.size() < first)
                        return;
                    m_header = take(first);
                }
                // A first byte of 0x80 or more means a 5-byte header, with 3 size bytes and the
                // top bit masked off; below 0x80 it is the usual 2-byte size and 2-byte opcode.
                const bool large = m_build != 8606 && (quint8(m_header.at(0)) & 0x80);
                const int rest = m_build == 8606 ? 0 : (large ? 4 : 3);
                if (m_buffer.size() < rest)
                    return;
                m_header += take(rest);
                const auto *h = reinterpret_cast<const uchar *>(m_header.constData());
                if (large) {
                    // For example, size bytes 0x80 0x01 0x00 give 0x000100, which is 256.
                    m_size = quint32(h[0] & 0x7F) << 16 | quint32(h[1]) << 8 | h[2];
                    m_opcode = qFromLittleEndian<quint16>(h + 3);
                } else {
                    // The size covers the 2-byte opcode plus the body, so a size of 2 means an
                    // empty body.
                    m_size = qFromBigEndian<quint16>(h);
                    m_opcode = qFromLittleEndian<quint16>(h + 2);
                }
                headerLengths.append(int(m_header.size()));
                m_header.clear();
                m_haveHeader = true;
            }
            if (m_buffer.size() < int(m_size) - 2)
                return;
            // The body comes straight from m_buffer and not through take, so the cipher never sees
            // body bytes.
            packets.append(FakeWorldPacket(m_opcode, m_buffer.left(int(m_size) - 2)));
            m_buffer.remove(0, int(m_size) - 2);
            m_haveHeader = false;
        }
    }

    QByteArray take(int count)
    {
        QByteArray bytes = m_buffer.left(count);
        m_buffer.remove(0, count);
        // Deciphering as bytes leave the buffer means each header byte passes through the cipher
        // once, in wire order.
        if (m_cipher)
            m_cipher->decrypt(bytes.data(), int(bytes.size()));
        return bytes;
    }

    int m_build;
    std::unique_ptr<FakeHeaderCipher> m_cipher;
    QByteArray m_buffer;
    QByteArray m_header;
    bool m_haveHeader = false;
    quint32 m_size = 0;
    quint16 m_opcode = 0;
};

// For 8606: the build, a zero u32, the account as a C string, the client seed, the digest and a
// trailing zero u32. Other builds put a zero u32 before the seed and, after it, two zero u32s, the
// realm id and a zero u64, then the digest and a trailing zero u32.
inline QByteArray sessionBody(int build, const QByteArray &account, quint32 clientSeed,
                              const QByteArray &digest, quint32 realmId = 1)
{
    FakeByteWriter body;
    body.u32(quint32(build)).u32(0).cstring(account);
    if (build == 8606)
        return body.u32(clientSeed).raw(digest).u32(0).data();
    body.u32(0).u32(clientSeed).u32(0).u32(0).u32(realmId).u64(0);
    return body.raw(digest).u32(0).data();
}

} // namespace RawClients
