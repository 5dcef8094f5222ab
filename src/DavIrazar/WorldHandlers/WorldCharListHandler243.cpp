/*
 * Reads one build 8606 character record by handing the shared record parser this build's block
 * size.
 */
#include "WorldCharListHandler243.h"

#include "CharEnumCodec.h"

bool WorldCharListHandler243::parseCharacter(WorldPacket &packet)
{
    return parseRecord(packet, CharEnumCodec::BlockSize243);
}
