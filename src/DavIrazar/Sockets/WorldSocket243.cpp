/*
 * Build 8606 world socket. It hands the base a WorldEncryptor243 keyed by the 8606 seed and reads
 * fixed 4-byte server headers. After the base has written the client header, it enciphers that
 * header in place while the cipher is on.
 */
#include "WorldSocket243.h"

#include "WorldEncryptor243.h"

#include <cstring>

WorldSocket243::WorldSocket243(const ProtocolSeeds &seeds)
    : WorldSocket(new WorldEncryptor243(seeds.seed8606()))
{ }

WorldSocket243::~WorldSocket243()
{
    stopTransport();
}

WorldSocket::HeaderRead WorldSocket243::readHeader(Header &header)
{
    // Nothing is taken until all 4 bytes are there, so a split header waits whole in the input.
    if (inputAvailable() < 4)
        return HeaderRead::Incomplete;
    uchar bytes[4];
    std::memcpy(bytes, inputData(), 4);
    consumeInput(4);
    if (encryptor()->isEnabled() && !encryptor()->decrypt(bytes, 4))
        return HeaderRead::CipherFailed;
    // Size is big-endian and opcode little-endian: bytes 00 0A 12 34 give size 10 and opcode
    // 0x3412.
    header.size = (quint32(bytes[0]) << 8) | bytes[1];
    header.opcode = quint16(bytes[2] | (bytes[3] << 8));
    return HeaderRead::Ready;
}

bool WorldSocket243::writeHeader(WorldPacket *packet)
{
    if (!WorldSocket::writeHeader(packet))
        return false;
    if (!encryptor()->isEnabled())
        return true;
    // This cipher is handed the whole packet and changes only the header's six bytes.
    QByteArray &bytes = packet->buffer();
    return encryptor()->encrypt(reinterpret_cast<uchar *>(bytes.data()), bytes.size());
}
