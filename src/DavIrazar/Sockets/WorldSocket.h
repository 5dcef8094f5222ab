#pragma once

#include "Opcode.h"
#include "WorldPacket.h"
#include "WowSocket.h"

#include <atomic>
#include <memory>
#include <optional>

class WorldEncryptor;

// The socket that talks to a realm's world server: writes the client header in
// front of every packet, reads the server headers however the stream splits
// them, enciphers and deciphers the headers once the session is authenticated,
// and hands every packet it knows to its handler. The subclasses give the
// per-build header layouts.
class WorldSocket : public WowSocket
{
    Q_OBJECT
public:
    using Signal = void (WorldSocket::*)(const WorldPacket &);
    struct OpcodeSignal
    {
        Opcode::Code opcode;
        Signal signal;
        const char *name;
    };
    static const OpcodeSignal opcodeSignalTable[15];

    // Takes ownership of the cipher.
    explicit WorldSocket(WorldEncryptor *encryptor);
    ~WorldSocket() override;

    // Sends the authentication session packet with its header in clear and
    // switches the header cipher on before its bytes are queued, all under the
    // send lock, so the server's answer can never be read before the cipher is
    // on. Nothing else switches the cipher on: a second switch would restart both
    // ciphers and lose the stream. The server's answer is expected like any reply
    // (the loss timer runs). A failed switch aborts the connection with the
    // socket's one error and sends nothing; returns whether the packet went out.
    bool sendAuthSession(WorldPacket *packet, const QByteArray &sessionKey);
    bool isEncryptionEnabled();

    // The build whose header layouts and cipher this socket speaks: 8606 or 12340.
    virtual int build() const = 0;

    // Why the stream was given up as unreadable, if it was: the server's challenge is too short
    // for this build, or the first header the cipher deciphers cannot be the answer to the
    // session packet. Either way the server speaks another build or keys its header cipher with
    // other seeds. Set before the socket's error is raised; any thread.
    enum class Unreadable { Nothing, Challenge, FirstHeader };
    Unreadable unreadable() const { return m_unreadable.load(); }
    // In the socket's thread, by the sign-in that found the challenge too short for this build:
    // the stream is given up as unreadable (the connection aborted, the socket's one error).
    void refuseChallenge();

    bool feed(const QByteArray &bytes) override;

signals:
    // By reference: every listener gets its own copy all the same (its slot's parameter, or the
    // queued copy), and a parameter by value would copy each packet once more per signal.
    void recvWorldPacket(const WorldPacket &p);
    void recvAuthChallenge(const WorldPacket &p);
    void recvAuthResponse(const WorldPacket &p);
    void recvCharEnum(const WorldPacket &p);
    void recvMessageChat(const WorldPacket &p);
    void recvMessageGmChat(const WorldPacket &p);
    void recvServerMessage(const WorldPacket &p);
    void recvPong(const WorldPacket &p);
    void recvNameQueryResponse(const WorldPacket &p);
    void recvNotification(const WorldPacket &p);
    void recvChatPlayerNotFound(const WorldPacket &p);
    void recvChannelNotify(const WorldPacket &p);
    void recvLoginVerify(const WorldPacket &p);
    void recvInitWorldStates(const WorldPacket &p);
    void recvMotd(const WorldPacket &p);
    void recvTimeSyncReq(const WorldPacket &p);

protected:
    struct Header
    {
        quint32 size = 0;
        quint16 opcode = 0;
    };

    enum class HeaderRead { Incomplete, Ready, CipherFailed };
    // Takes one server header off the input, deciphering it when the cipher is on. Incomplete
    // while it has not fully arrived (a build may keep part of it, already deciphered, for later).
    virtual HeaderRead readHeader(Header &header) = 0;
    // Writes the client header in front of the body and logs the client dump; the builds'
    // overrides then encipher it. False when the packet must not go out.
    virtual bool writeHeader(WorldPacket *packet);
    bool preparePacket(PacketBuffer *packet) override;

    // The input not consumed yet, for readHeader.
    qsizetype inputAvailable() const { return m_input.size() - m_inputPos; }
    const uchar *inputData() const
    {
        return reinterpret_cast<const uchar *>(m_input.constData()) + m_inputPos;
    }
    void consumeInput(qsizetype n) { m_inputPos += n; }

    // The cipher, used only under the send lock.
    WorldEncryptor *encryptor() const { return m_encryptor.get(); }

private:
    void handlePacket(quint32 size, quint16 opcode, const QByteArray &body);
    // Whether the first header the cipher deciphered can be the server's answer to the session
    // packet; logs what to check when it cannot.
    bool answersTheSession(const Header &header) const;
    // The stream can no longer be followed: drop it, abort, raise the one socket error.
    void breakStream(const QString &reason);
    void disableEncryptionLocked();

    std::unique_ptr<WorldEncryptor> m_encryptor;
    QByteArray m_input;
    qsizetype m_inputPos = 0;
    std::optional<Header> m_pending;
    bool m_broken = false;
    // The next header read is the first the cipher deciphers; under the send lock.
    bool m_firstEnciphered = false;
    std::atomic<Unreadable> m_unreadable{Unreadable::Nothing};
};
