#pragma once

#include <QString>
#include <QtGlobal>

class WorldPacket;

// CMSG_NAME_QUERY and the per-build layouts of its reply.
namespace NameQueryCodec {

// Names outside these bounds (in UTF-16 code units of the decoded name) are treated as garbage.
constexpr int MinNameLength = 2;
constexpr int MaxNameLength = 16;

struct Reply
{
    quint64 guid = 0;
    // Build 12340 only: the server does not know the guid; no name follows.
    bool notFound = false;
    QString name;
};

void writeQuery(WorldPacket &packet, quint64 guid);

// Build 8606: guid, name.
Reply readReply243(WorldPacket &packet);
// Build 12340: packed guid, not-found flag, then the name when the flag is 0.
Reply readReply335(WorldPacket &packet);

bool isNameLengthValid(const QString &name);

} // namespace NameQueryCodec
