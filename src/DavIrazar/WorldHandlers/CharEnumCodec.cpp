/*
 * Reads the character count and records of SMSG_CHAR_ENUM: readRecord checks on the raw buffer
 * that the GUID, the NUL-ended name and the whole fixed block fit before it reads any of them.
 */
#include "CharEnumCodec.h"

#include "WorldPacket.h"

namespace CharEnumCodec {

namespace {

constexpr int GuidSize = 8;
constexpr int RaceOffset = 0;
constexpr int ClassOffset = 1;
constexpr int GenderOffset = 2;
constexpr int LevelOffset = 8;

} // namespace

quint8 readCount(WorldPacket &packet)
{
    quint8 count = 0;
    packet >> count;
    return count;
}

bool readRecord(WorldPacket &packet, int blockSize, Record &record)
{
    const QByteArray &bytes = packet.buffer();
    const qint64 start = packet.pos();
    const qint64 nameStart = start + GuidSize;
    if (nameStart > bytes.size())
        return false;
    const int nul = bytes.indexOf('\0', int(nameStart));
    // At position 0 with the name's NUL at 12, a 230-byte block needs at least 12 + 1 + 230 = 243
    // bytes in the buffer.
    if (nul < 0 || qint64(nul) + 1 + blockSize > bytes.size())
        return false;

    packet >> record.guid;
    packet >> record.name;
    const QByteArray block = packet.read(blockSize);
    record.race = quint8(block.at(RaceOffset));
    record.classId = quint8(block.at(ClassOffset));
    record.gender = quint8(block.at(GenderOffset));
    record.level = quint8(block.at(LevelOffset));
    return true;
}

} // namespace CharEnumCodec
