/*
 * Frames the realm server's byte stream and hands each command on as a RealmPacket. feed() buffers
 * incoming bytes, frameLength() measures each complete command from its layout, and dispatch()
 * emits the generic and the command-specific signal. The constructor indexes cmdSignalTable into
 * m_cmdMap, which decides the commands that get their own signal. Outgoing packets get their
 * command byte put in front in preparePacket().
 */
#include "RealmSocket.h"

#include "Log.h"
#include "LogCategories.h"
#include "PacketDump.h"
#include "ThreadedTcpSocket.h"

// Each entry pairs a command with the signal dispatch() emits for it; the name serves only the
// log. m_cmdMap points into this static array.
const RealmSocket::CmdSignal RealmSocket::cmdSignalTable[3] = {
    {RealmCmd::CMD_AUTH_LOGON_CHALLENGE, &RealmSocket::recvLogonChallenge, "recvLogonChallenge"},
    {RealmCmd::CMD_AUTH_LOGON_PROOF, &RealmSocket::recvLogonProof, "recvLogonProof"},
    {RealmCmd::CMD_REALM_LIST, &RealmSocket::recvRealmlist, "recvRealmlist"},
};

namespace {

// Layout of a successful logon challenge reply, counted from the command byte.
constexpr int kChallengeHead = 3; // command, unused byte, result
constexpr int kChallengeB = 32; // B
constexpr int kChallengeSaltAndCrc = 48; // s (32) and the 16 bytes that follow it
constexpr int kProofSuccessLength = 2 + 30; // command, result, then the server's proof block

// Example: flags 0x03 add 20 + 12 = 32 bytes after the flags byte; bits above 0x04 add nothing.
int securityFlagExtras(quint8 flags)
{
    // Real servers append these blocks when they announce the matching security flag.
    return ((flags & 0x01) ? 20 : 0) + ((flags & 0x02) ? 12 : 0) + ((flags & 0x04) ? 1 : 0);
}

} // namespace

RealmSocket::RealmSocket()
{
    // None when built without a transport.
    if (ThreadedTcpSocket *tcp = tcpSocket()) {
        TLOG_DEBUG_NOFN(LogCat::Default) << "Realm socket thread started:" << tcp->socketThread();
    }
    for (const CmdSignal &entry : cmdSignalTable)
        m_cmdMap.insert(entry.cmd, &entry);
}

RealmSocket::~RealmSocket()
{
    stopTransport();
}

bool RealmSocket::preparePacket(PacketBuffer *packet)
{
    auto *realmPacket = qobject_cast<RealmPacket *>(packet);
    if (!realmPacket) {
        TLOG_CRITICAL(LogCat::RealmSockets) << "Not a realm packet, not sent";
        return false;
    }
    // The buffer becomes command byte followed by body.
    realmPacket->buffer().prepend(char(quint8(realmPacket->cmd())));
    TLOG_DEBUG_NOFN_LINE(LogCat::RealmPackets, dumpClientRealmPacket(*realmPacket));
    return true;
}

qsizetype RealmSocket::frameLength(qsizetype offset) const
{
    const qsizetype available = m_input.size() - offset;
    const auto byteAt = [this, offset](qsizetype i) {
        return quint8(m_input.at(offset + i));
    };

    switch (byteAt(0)) {
    case RealmCmd::CMD_AUTH_LOGON_CHALLENGE: {
        if (available < kChallengeHead)
            return -1;
        // A non-zero result has no layout here, so that reply takes every buffered byte.
        if (byteAt(2) != 0)
            return available;
        qsizetype needed = kChallengeHead + kChallengeB + 1;
        if (available < needed)
            return -1;
        // Example: B fills bytes 3..34, so the g length is byte 35; a 1-byte g puts the N length
        // at byte 37 and needed becomes 38.
        needed += byteAt(needed - 1) + 1; // g and the length of N
        if (available < needed)
            return -1;
        // With a 32-byte N: 38 + 32 + 48 + 1 = 119, the flags byte being byte 118; with no flag
        // set the reply is 119 bytes.
        needed += byteAt(needed - 1) + kChallengeSaltAndCrc + 1; // N, s, 16 bytes, flags
        if (available < needed)
            return -1;
        needed += securityFlagExtras(byteAt(needed - 1));
        return available < needed ? -1 : available;
    }
    case RealmCmd::CMD_AUTH_LOGON_PROOF:
        if (available < 2)
            return -1;
        if (byteAt(1) != 0)
            return available;
        return available < kProofSuccessLength ? -1 : kProofSuccessLength;
    case RealmCmd::CMD_REALM_LIST: {
        if (available < 3)
            return -1;
        // Two-byte little-endian size after the command: bytes 0x10 0x01 give 272, so the frame is
        // 275 bytes.
        const qsizetype needed = 3 + (qsizetype(byteAt(1)) | (qsizetype(byteAt(2)) << 8));
        return available < needed ? -1 : needed;
    }
    default:
        // Nothing tells where an unknown command ends: it takes what this read brought.
        return available;
    }
}

bool RealmSocket::feed(const QByteArray &bytes)
{
    m_input.append(bytes);
    qsizetype offset = 0;
    // Stops at the first frame still incomplete; the bytes from there on stay at the front of
    // m_input for the next feed().
    while (offset < m_input.size()) {
        const qsizetype length = frameLength(offset);
        if (length < 0)
            break;
        const auto cmd = quint8(m_input.at(offset));
        const QByteArray body = m_input.mid(offset + 1, length - 1);
        offset += length;
        dispatch(cmd, body);
    }
    m_input.remove(0, offset);
    // True while part of a frame waits for more bytes.
    return !m_input.isEmpty();
}

void RealmSocket::dispatch(quint8 cmd, const QByteArray &body)
{
    RealmPacket packet(cmd, body);
    TLOG_DEBUG_NOFN_LINE(LogCat::RealmPackets, dumpServerRealmPacket(packet));

    const CmdSignal *entry = m_cmdMap.value(cmd);
    if (!entry) {
        TLOG_DEBUG_NOFN_LINE(LogCat::RealmSockets,
                             QLatin1String("Got not supported command ")
                                 + QLatin1String(hexString(cmd)) + QLatin1String(" (")
                                 + QString::number(cmd) + QLatin1String("), size ")
                                 + QString::number(body.size()) + QLatin1String(". Skip."));
        return;
    }
    TLOG_DEBUG_NOFN_LINE(LogCat::RealmSockets,
                         QLatin1String("Got data for cmd ") + QLatin1String(RealmCmd::name(cmd))
                             + QLatin1String(": ") + QLatin1String(hexString(cmd))
                             + QLatin1String(" (") + QString::number(cmd)
                             + QLatin1String("), size ") + QString::number(body.size())
                             + QLatin1String(", emit ") + QLatin1String(entry->name));
    emit recvRealmPacket(packet);
    // The generic signal goes first, then the command's own signal through its member pointer,
    // both with the same packet.
    emit(this->*(entry->signal))(packet);
}
