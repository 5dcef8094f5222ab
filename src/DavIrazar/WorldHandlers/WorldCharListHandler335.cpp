/*
 * Reads one build 12340 character record by handing the shared record parser this build's block
 * size.
 */
#include "WorldCharListHandler335.h"

#include "CharEnumCodec.h"

bool WorldCharListHandler335::parseCharacter(WorldPacket &packet)
{
    return parseRecord(packet, CharEnumCodec::BlockSize335);
}
