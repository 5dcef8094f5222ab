/*
 * Decodes a build 12340 name-query reply and hands its guid, not-found flag and name to the shared
 * resolve step.
 */
#include "WorldResolveHandler335.h"

#include "Log.h"
#include "LogCategories.h"
#include "NameQueryCodec.h"

void WorldResolveHandler335::handleNameQueryResponse(WorldPacket packet)
{
    TLOG_DEBUG_LINE(LogCat::Handlers, QStringLiteral("Handling..."));
    const NameQueryCodec::Reply reply = NameQueryCodec::readReply335(packet);
    resolve(reply.guid, reply.notFound, reply.name);
}
