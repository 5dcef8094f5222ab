#pragma once

#include <QString>
#include <QtGlobal>

class WorldPacket;

// The records of SMSG_CHAR_ENUM. Both builds share the layout (GUID, name, fixed block) and
// differ only in the block's length; of the block only race, class, gender and level are used.
namespace CharEnumCodec {

constexpr int BlockSize243 = 230;
constexpr int BlockSize335 = 261;

struct Record
{
    quint64 guid = 0;
    QString name;
    quint8 level = 0;
    quint8 race = 0;
    quint8 classId = 0;
    quint8 gender = 0;
};

// The character count in front of the records.
quint8 readCount(WorldPacket &packet);

// Reads one record at the packet's position. False, with the position left where the record
// began, when the body ends before the record does: a cut record is never turned into a
// character with made-up values.
bool readRecord(WorldPacket &packet, int blockSize, Record &record);

} // namespace CharEnumCodec
