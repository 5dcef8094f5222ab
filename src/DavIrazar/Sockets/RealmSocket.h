#pragma once

#include "RealmCmd.h"
#include "RealmPacket.h"
#include "WowSocket.h"

#include <QHash>

// The socket that talks to the realm server. The realm protocol has no length field, so the
// commands the client understands are framed by their known layouts; the body handed on is
// everything after the command byte.
class RealmSocket : public WowSocket
{
    Q_OBJECT
public:
    using Signal = void (RealmSocket::*)(RealmPacket);
    struct CmdSignal
    {
        RealmCmd::Code cmd;
        Signal signal;
        const char *name;
    };
    static const CmdSignal cmdSignalTable[3];

    RealmSocket();
    ~RealmSocket() override;

    bool feed(const QByteArray &bytes) override;

signals:
    void recvRealmPacket(RealmPacket p);
    void recvLogonChallenge(RealmPacket p);
    void recvLogonProof(RealmPacket p);
    void recvRealmlist(RealmPacket p);

protected:
    bool preparePacket(PacketBuffer *packet) override;

private:
    // Length of the frame that starts at offset, or -1 while it has not fully arrived.
    qsizetype frameLength(qsizetype offset) const;
    void dispatch(quint8 cmd, const QByteArray &body);

    QHash<int, const CmdSignal *> m_cmdMap;
    QByteArray m_input;
};
