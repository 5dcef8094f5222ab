/*
 * Writes the name query's guid and reads its reply in two build layouts; only the 12340 reader can
 * report an unknown guid, and then the name stays empty.
 */
#include "NameQueryCodec.h"

#include "WorldPacket.h"

namespace NameQueryCodec {

void writeQuery(WorldPacket &packet, quint64 guid)
{
    packet << guid;
}

Reply readReply243(WorldPacket &packet)
{
    Reply reply;
    packet >> reply.guid >> reply.name;
    return reply;
}

Reply readReply335(WorldPacket &packet)
{
    Reply reply;
    packet.readPackedGuid(reply.guid);
    quint8 notFound = 0;
    packet >> notFound;
    reply.notFound = notFound != 0;
    if (!reply.notFound)
        packet >> reply.name;
    return reply;
}

bool isNameLengthValid(const QString &name)
{
    // Both bounds are inclusive: names of 2 and 16 code units pass, while 1 and 17 fail.
    return name.size() >= MinNameLength && name.size() <= MaxNameLength;
}

} // namespace NameQueryCodec
