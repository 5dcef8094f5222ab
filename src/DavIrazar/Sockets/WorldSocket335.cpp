/*
 * Build 12340 world socket. It keys a WorldEncryptor335 with both directions' seeds and enciphers
 * the 6-byte client header after the base writes it. It reads 4- or 5-byte server headers; the top
 * bit of the first deciphered byte picks the length. RC4 advances with every byte, so each header
 * byte must pass the decrypt stream once and in order. That is why readHeader keeps the first byte
 * across calls while the rest of a long header has not arrived.
 */
#include "WorldSocket335.h"

#include "WorldEncryptor335.h"

#include <cstring>

WorldSocket335::WorldSocket335(const ProtocolSeeds &seeds)
    : WorldSocket(
        new WorldEncryptor335(seeds.seed12340ServerToClient(), seeds.seed12340ClientToServer()))
{ }

WorldSocket335::~WorldSocket335()
{
    stopTransport();
}

WorldSocket::HeaderRead WorldSocket335::readHeader(Header &header)
{
    // Every header byte is deciphered exactly once, in stream order: the first byte of a long
    // header may have been taken by an earlier read.
    if (!m_heldFirstByte) {
        // The shortest header is 4 bytes, so fewer can never complete one.
        if (inputAvailable() < 4)
            return HeaderRead::Incomplete;
        uchar first = inputData()[0];
        consumeInput(1);
        if (encryptor()->isEnabled() && !encryptor()->decrypt(&first, 1))
            return HeaderRead::CipherFailed;
        m_heldFirstByte = first;
    }
    const quint8 first = *m_heldFirstByte;
    // Example: a first byte of 0x81 followed by 02 03 34 12 is big, with size 0x010203 = 66051 and
    // opcode 0x1234.
    const bool big = first & 0x80;
    const int rest = big ? 4 : 3;
    if (inputAvailable() < rest)
        return HeaderRead::Incomplete;
    uchar tail[4];
    std::memcpy(tail, inputData(), size_t(rest));
    consumeInput(rest);
    // Cleared once the tail is taken, so the next call starts a new header.
    m_heldFirstByte.reset();
    if (encryptor()->isEnabled() && !encryptor()->decrypt(tail, rest))
        return HeaderRead::CipherFailed;

    if (big) {
        header.size = (quint32(first & 0x7F) << 16) | (quint32(tail[0]) << 8) | tail[1];
        header.opcode = quint16(tail[2] | (tail[3] << 8));
    } else {
        header.size = (quint32(first) << 8) | tail[0];
        header.opcode = quint16(tail[1] | (tail[2] << 8));
    }
    return HeaderRead::Ready;
}

bool WorldSocket335::writeHeader(WorldPacket *packet)
{
    if (!WorldSocket::writeHeader(packet))
        return false;
    if (!encryptor()->isEnabled())
        return true;
    // Only the header goes through the stream: enciphering more would advance this side's
    // keystream past the server's.
    return encryptor()->encrypt(reinterpret_cast<uchar *>(packet->buffer().data()), 6);
}
