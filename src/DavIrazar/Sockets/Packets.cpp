/*
 * Registers the three packet types once, during static initialization, and gives realm and world
 * packets their copy behaviour. Each copy rebuilds its own buffer through PacketBuffer and takes
 * the command or opcode. A world packet also takes the recorded size and the same backlog ticket,
 * so a packet counts in its backlog until its last copy is gone.
 */
#include "RealmPacket.h"
#include "WorldPacket.h"

namespace {

// Packets travel by value through queued connections across threads, from the first socket on.
const int registeredPacketTypes = [] {
    qRegisterMetaType<PacketBuffer>("PacketBuffer");
    qRegisterMetaType<RealmPacket>("RealmPacket");
    qRegisterMetaType<WorldPacket>("WorldPacket");
    return 3;
}();

} // namespace

RealmPacket::RealmPacket() = default;

RealmPacket::RealmPacket(quint8 cmd, const QByteArray &body)
    : PacketBuffer(body)
    , m_cmd(cmd)
{ }

RealmPacket::RealmPacket(const RealmPacket &other)
    : PacketBuffer(other)
    , m_cmd(other.m_cmd)
{ }

RealmPacket &RealmPacket::operator=(const RealmPacket &other)
{
    PacketBuffer::operator=(other);
    m_cmd = other.m_cmd;
    return *this;
}

WorldPacket::WorldPacket() = default;

WorldPacket::WorldPacket(quint32 opcode)
    : m_opcode(opcode)
{ }

WorldPacket::WorldPacket(const WorldPacket &other)
    : PacketBuffer(other)
    , m_opcode(other.m_opcode)
    , m_size(other.m_size)
    , m_backlogTicket(other.m_backlogTicket)
{ }

WorldPacket &WorldPacket::operator=(const WorldPacket &other)
{
    PacketBuffer::operator=(other);
    m_opcode = other.m_opcode;
    m_size = other.m_size;
    m_backlogTicket = other.m_backlogTicket;
    return *this;
}

void WorldPacket::updateSize()
{
    // The size is the length of the whole buffer, regardless of the read or write position.
    m_size = quint32(buffer().size());
}

// Bit i of the mask byte says that byte i of the guid follows, in increasing order; the result is
// the number of guid bytes read, not counting the mask. For example, mask 0x05 followed by 0x12
// 0x34 gives guid 0x340012 and returns 2.
quint16 WorldPacket::readPackedGuid(quint64 &guid)
{
    quint8 mask = 0;
    *this >> mask;
    guid = 0;
    quint16 count = 0;
    for (int i = 0; i < 8; ++i) {
        if (mask & (1u << i)) {
            quint8 byte = 0;
            *this >> byte;
            guid |= quint64(byte) << (8 * i);
            ++count;
        }
    }
    return count;
}
