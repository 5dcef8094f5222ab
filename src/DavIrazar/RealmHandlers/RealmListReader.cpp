/*
 * Parses the realm list body through PacketBuffer: an 8-byte header ending in the count, then up
 * to that many entries. Each entry is checked for truncation before a RealmInfo is made, and
 * reading stops at the first entry the data cannot complete, which the result records as
 * truncated.
 */
#include "RealmListReader.h"

#include "PacketBuffer.h"

#include <cstring>

namespace {

constexpr int kHeaderLength = 8;
constexpr quint8 kFlagExtraBlock = 0x04;
constexpr int kExtraBlockLength = 5;

// A C string that must end with its NUL inside the data.
bool readCString(PacketBuffer &packet, QString &text)
{
    // Looks for the NUL between the read position and the end, so the string is read only when its
    // terminator lies inside the data.
    const QByteArray &bytes = packet.buffer();
    const qint64 start = packet.pos();
    if (start >= bytes.size()
        || !std::memchr(bytes.constData() + start, 0, size_t(bytes.size() - start)))
        return false;
    packet >> text;
    return true;
}

std::unique_ptr<RealmInfo> readEntry(PacketBuffer &packet)
{
    quint8 type = 0;
    quint8 lock = 0;
    quint8 flags = 0;
    // Fields in order: type, lock, flags, name, address, population, character count, zone, id,
    // then 5 more bytes when flag 0x04 is set; only the ones RealmInfo keeps are passed on.
    packet >> type >> lock >> flags;
    QString name;
    QString address;
    // readPastEnd after the three leading bytes catches an entry cut before its strings.
    if (packet.readPastEnd() || !readCString(packet, name) || !readCString(packet, address))
        return nullptr;
    float population = 0;
    quint8 characters = 0;
    quint8 zone = 0;
    quint8 id = 0;
    packet >> population >> characters >> zone >> id;
    if (packet.readPastEnd())
        return nullptr;
    if (flags & kFlagExtraBlock)
        packet.skipRawData(kExtraBlockLength);
    return std::make_unique<RealmInfo>(name, address, flags, id, lock, zone);
}

} // namespace

RealmListReader::Result RealmListReader::read(const QByteArray &body)
{
    Result result;
    // Example: a 7-byte body returns headerComplete false and no realms; an 8-byte body announcing
    // 2 realms returns truncated with none.
    if (body.size() < kHeaderLength)
        return result;
    result.headerComplete = true;
    PacketBuffer packet(body);
    packet.skipRawData(6);
    packet >> result.count;
    // A 32-bit counter: the count may use the whole 16-bit range.
    for (quint32 i = 0; i < result.count; ++i) {
        std::unique_ptr<RealmInfo> realm = packet.remaining() > 0 ? readEntry(packet) : nullptr;
        if (!realm) {
            result.truncated = true;
            break;
        }
        result.realms.push_back(std::move(realm));
    }
    return result;
}
