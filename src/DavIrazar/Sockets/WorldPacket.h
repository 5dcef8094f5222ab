#pragma once

#include "PacketBuffer.h"

#include <memory>

// A world-protocol packet: opcode and header size beside the body. A received packet's buffer
// holds the body; an outgoing one holds header and body once the world socket has built it.
class WorldPacket : public PacketBuffer
{
    Q_OBJECT
public:
    WorldPacket();
    explicit WorldPacket(quint32 opcode);
    WorldPacket(const WorldPacket &other);
    WorldPacket &operator=(const WorldPacket &other);

    quint32 opcode() const { return m_opcode; }
    void setOpcode(quint32 opcode) { m_opcode = opcode; }
    // The header's size value. Not const on purpose: QIODevice::size() const is the buffer
    // length, and a const overload here would collide with that virtual.
#if defined(__clang__)
#pragma clang diagnostic push
#pragma clang diagnostic ignored "-Woverloaded-virtual"
#endif
    quint32 size()
    {
        return m_size;
    }
#if defined(__clang__)
#pragma clang diagnostic pop
#endif
    // The same, for a packet only read (its dump).
    quint32 headerSize() const
    {
        return m_size;
    }
    void setSize(quint32 size)
    {
        m_size = size;
    }
    // Size becomes the buffer length (header built in front of the body).
    void updateSize();
    // Above 0x7FFF the server uses a three-byte size field.
    bool isBigPacket() const
    {
        return m_size > 0x7FFFu;
    }

    // Reads a mask byte and the GUID bytes it announces; returns how many GUID bytes it read.
    quint16 readPackedGuid(quint64 &guid);

    // A received packet handed on to handlers counts in its socket's backlog until the last of
    // its copies is gone (PacketBacklog); every copy shares the ticket.
    void setBacklogTicket(std::shared_ptr<const void> ticket)
    {
        m_backlogTicket = std::move(ticket);
    }

private:
    quint32 m_opcode = 0;
    quint32 m_size = 0;
    std::shared_ptr<const void> m_backlogTicket;
};

Q_DECLARE_METATYPE(WorldPacket)
