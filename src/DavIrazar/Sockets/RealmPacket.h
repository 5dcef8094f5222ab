#pragma once

#include "PacketBuffer.h"

// A realm-protocol packet: one command byte on the wire, the body in the buffer.
class RealmPacket : public PacketBuffer
{
    Q_OBJECT
public:
    RealmPacket();
    RealmPacket(quint8 cmd, const QByteArray &body);
    RealmPacket(const RealmPacket &other);
    RealmPacket &operator=(const RealmPacket &other);

    qint32 cmd() const { return m_cmd; }
    void setCmd(qint32 cmd) { m_cmd = cmd; }

private:
    qint32 m_cmd = 0;
};

Q_DECLARE_METATYPE(RealmPacket)
