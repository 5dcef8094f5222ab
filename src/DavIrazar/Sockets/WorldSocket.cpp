#include "WorldSocket.h"

#include "Log.h"
#include "LogCategories.h"
#include "PacketDump.h"
#include "ProtocolSeeds.h"
#include "ThreadedTcpSocket.h"
#include "WorldEncryptor.h"

#include <QHash>

#include <array>
#include <cstdio>
#include <utility>

const WorldSocket::OpcodeSignal WorldSocket::opcodeSignalTable[15] = {
    {Opcode::SMSG_AUTH_CHALLENGE, &WorldSocket::recvAuthChallenge, "recvAuthChallenge"},
    {Opcode::SMSG_AUTH_RESPONSE, &WorldSocket::recvAuthResponse, "recvAuthResponse"},
    {Opcode::SMSG_CHAR_ENUM, &WorldSocket::recvCharEnum, "recvCharEnum"},
    {Opcode::SMSG_MESSAGECHAT, &WorldSocket::recvMessageChat, "recvMessageChat"},
    {Opcode::SMSG_GM_MESSAGECHAT, &WorldSocket::recvMessageGmChat, "recvMessageGmChat"},
    {Opcode::SMSG_SERVER_MESSAGE, &WorldSocket::recvServerMessage, "recvServerMessage"},
    {Opcode::SMSG_PONG, &WorldSocket::recvPong, "recvPong"},
    {Opcode::SMSG_NAME_QUERY_RESPONSE, &WorldSocket::recvNameQueryResponse,
     "recvNameQueryResponse"},
    {Opcode::SMSG_NOTIFICATION, &WorldSocket::recvNotification, "recvNotification"},
    {Opcode::SMSG_CHAT_PLAYER_NOT_FOUND, &WorldSocket::recvChatPlayerNotFound,
     "recvChatPlayerNotFound"},
    {Opcode::SMSG_CHANNEL_NOTIFY, &WorldSocket::recvChannelNotify, "recvChannelNotify"},
    {Opcode::SMSG_LOGIN_VERIFY_WORLD, &WorldSocket::recvLoginVerify, "recvLoginVerify"},
    {Opcode::SMSG_INIT_WORLD_STATES, &WorldSocket::recvInitWorldStates, "recvInitWorldStates"},
    {Opcode::SMSG_MOTD, &WorldSocket::recvMotd, "recvMotd"},
    {Opcode::SMSG_TIME_SYNC_REQ, &WorldSocket::recvTimeSyncReq, "recvTimeSyncReq"},
};

namespace {

// Opcode -> row of the dispatch table, over every 16-bit opcode. Shared by all
// sockets: a busy city sends thousands of packets a second, most of which are
// skipped after this one look-up.
const std::array<qint8, 65536> &dispatchIndex()
{
    static const std::array<qint8, 65536> index = [] {
        std::array<qint8, 65536> table;
        table.fill(-1);
        for (int row = 0; row < 15; ++row)
            table[WorldSocket::opcodeSignalTable[row].opcode] = qint8(row);
        return table;
    }();
    return index;
}

constexpr int kMaxClientBody = 0xFFFF - 4;

// The answer to the session packet: a result byte, then at most a place in the queue (16 bytes
// in all). A body well beyond that is no answer.
constexpr quint32 kMaxAuthResponseBody = 64;

// " : 0xHEX (DECIMAL)", what follows an opcode's name in the log lines of packets.
QByteArray opcodeNumbers(quint16 opcode)
{
    char numbers[24];
    const int length =
        std::snprintf(numbers, sizeof numbers, " : 0x%X (%u)", uint(opcode), uint(opcode));
    return QByteArray(numbers, length);
}

// "NAME : 0xHEX (DECIMAL)", or the numbers alone for an opcode without a name.
QByteArray opcodeText(quint16 opcode)
{
    // Every named opcode's text is made once: the lines of packets and partial reads take one
    // each, and a name is otherwise looked for among all of them.
    static const QHash<quint16, QByteArray> named = [] {
        QHash<quint16, QByteArray> texts;
        for (const quint16 code : Opcode::namedCodes()) {
            if (!texts.contains(code))
                texts.insert(code, Opcode::name(code) + opcodeNumbers(code));
        }
        return texts;
    }();
    const auto found = named.constFind(opcode);
    return found != named.cend() ? *found : opcodeNumbers(opcode);
}

// One line for every read that leaves a packet incomplete: made in one piece.
QString waitingText(quint16 opcode, qsizetype available, quint32 needed)
{
    char text[256];
    const int length = std::snprintf(
        text, sizeof text,
        "Incoming opcode %s packet size %lld bytes, but waiting for %u bytes. Still waiting.",
        opcodeText(opcode).constData(), static_cast<long long>(available), uint(needed));
    return QString::fromLatin1(text, qBound(0, length, int(sizeof text) - 1));
}

QString skipText(quint16 opcode, int size)
{
    return QLatin1String("Got not supported opcode ") + QLatin1String(opcodeText(opcode))
        + QLatin1String(", size ") + QString::number(size) + QLatin1String(". Skip.");
}

} // namespace

WorldSocket::WorldSocket(WorldEncryptor *encryptor)
    : m_encryptor(encryptor)
{
    dispatchIndex();
    // The server speaks first: silence after the connection must end in the
    // time-out.
    setServerSpeaksFirst(true);
    // None when built without a transport.
    if (ThreadedTcpSocket *tcp = tcpSocket()) {
        TLOG_DEBUG_NOFN(LogCat::Default) << "World socket thread started:" << tcp->socketThread();
        connect(tcp, &QAbstractSocket::disconnected, this, [this] {
            QMutexLocker locker(&m_sendLock);
            disableEncryptionLocked();
        });
    }
}

WorldSocket::~WorldSocket()
{
    stopTransport();
}

void WorldSocket::disableEncryptionLocked()
{
    m_encryptor->disableEncryption();
}

bool WorldSocket::isEncryptionEnabled()
{
    QMutexLocker locker(&m_sendLock);
    return m_encryptor->isEnabled();
}

bool WorldSocket::preparePacket(PacketBuffer *packet)
{
    auto *worldPacket = qobject_cast<WorldPacket *>(packet);
    if (!worldPacket) {
        TLOG_CRITICAL(LogCat::WorldSockets) << "Not a world packet, not sent";
        return false;
    }
    return writeHeader(worldPacket);
}

bool WorldSocket::writeHeader(WorldPacket *packet)
{
    // The size field has 16 bits: a longer body would go out with a wrong length.
    if (packet->buffer().size() > kMaxClientBody) {
        TLOG_CRITICAL(LogCat::WorldSockets).nospace()
            << "Packet body of " << packet->buffer().size() << " bytes is too long to send";
        return false;
    }
    const quint16 opcode = quint16(packet->opcode());
    const char opcodeAndNil[4] = {char(opcode & 0xFF), char(opcode >> 8), 0, 0};
    QByteArray &bytes = packet->buffer();
    bytes.prepend(opcodeAndNil, 4);
    packet->updateSize();
    const quint16 size = quint16(packet->size());
    const char sizeBigEndian[2] = {char(size >> 8), char(size & 0xFF)};
    bytes.prepend(sizeBigEndian, 2);
    TLOG_DEBUG_NOFN_LINE(LogCat::WorldPackets, dumpClientWorldPacket(*packet));
    return true;
}

bool WorldSocket::sendAuthSession(WorldPacket *packet, const QByteArray &sessionKey)
{
    QMutexLocker locker(&m_sendLock);
    if (!writeHeader(packet) || !m_encryptor->enableEncryption(sessionKey)) {
        TLOG_CRITICAL(LogCat::Default).noquote()
            << "Can't switch the header cipher on, closing the connection";
        locker.unlock();
        failStream(QStringLiteral("Header cipher failed"));
        return false;
    }
    // Its answer is the first header the cipher deciphers: what tells whether both sides share
    // the build and the keys.
    m_firstEnciphered = true;
    // The server must answer the session: a silent one ends in the loss time-out.
    setExpectReply(true);
    queueBytes(packet->data());
    return true;
}

bool WorldSocket::feed(const QByteArray &bytes)
{
    if (m_broken)
        return false;
    m_input.append(bytes);

    while (inputAvailable() > 0) {
        // Handlers that fall behind a flood: the rest waits here, and what follows in the kernel.
        if (mustPauseReading())
            break;
        if (!m_pending) {
            Header header;
            HeaderRead read;
            bool first = false;
            {
                QMutexLocker locker(&m_sendLock);
                if (m_firstEnciphered && m_firstEncipheredAt < 0)
                    m_firstEncipheredAt = m_inputPos;
                read = readHeader(header);
                if (read == HeaderRead::Ready) {
                    first = m_firstEnciphered;
                    m_firstEnciphered = false;
                }
            }
            if (read == HeaderRead::Incomplete)
                break;
            if (read == HeaderRead::CipherFailed) {
                breakStream(QStringLiteral("Can't decipher a server header"));
                return false;
            }
            if (first) {
                const qsizetype at = std::exchange(m_firstEncipheredAt, -1);
                if (!answersTheSession(header)) {
                    // Servers refuse a session before they switch their cipher on: the answer
                    // then came as it stands, and tells the user why.
                    const uchar *clear = reinterpret_cast<const uchar *>(m_input.constData()) + at;
                    const Header asSent{(quint32(clear[0]) << 8) | clear[1],
                                        quint16(clear[2] | (clear[3] << 8))};
                    if (answersTheSession(asSent)) {
                        TLOG_DEBUG_NOFN(LogCat::WorldSockets)
                            << "World server answered the session packet in clear";
                        m_inputPos = at + 4;
                        header = asSent;
                    } else {
                        logUnreadableAnswer(header);
                        // Waiting for the body such a header names would only end in the
                        // time-out.
                        m_unreadable.store(Unreadable::FirstHeader);
                        breakStream(QStringLiteral("World server's answer can't be read"));
                        return false;
                    }
                }
            }
            if (header.size < 2) {
                // Without room for the opcode no length can be trusted: the stream is lost.
                TLOG_CRITICAL_NOFN(LogCat::WorldSockets).noquote().nospace()
                    << "Broken stream: header size " << header.size << " for opcode "
                    << opcodeText(header.opcode) << ". Closing the connection.";
                breakStream(QStringLiteral("Broken world stream"));
                return false;
            }
            if (header.size == 2)
                continue; // an opcode without a body carries nothing for anyone
            m_pending = header;
        }
        const quint32 bodyLength = m_pending->size - 2;
        if (quint64(inputAvailable()) < bodyLength) {
            TLOG_DEBUG_NOFN_LINE(LogCat::WorldSockets,
                                 waitingText(m_pending->opcode, inputAvailable(), bodyLength));
            break;
        }
        const QByteArray body(reinterpret_cast<const char *>(inputData()), int(bodyLength));
        consumeInput(bodyLength);
        const Header header = *m_pending;
        m_pending.reset();
        handlePacket(header.size, header.opcode, body);
    }

    const bool incomplete = m_pending.has_value() || inputAvailable() > 0;
    // Drop what has been consumed, cheaply: only when nothing or little is left.
    if (m_inputPos > 0 && m_firstEncipheredAt < 0
        && (m_inputPos == m_input.size() || m_inputPos > 65536)) {
        m_input.remove(0, int(m_inputPos));
        m_inputPos = 0;
    }
    return incomplete;
}

void WorldSocket::refuseChallenge()
{
    m_unreadable.store(Unreadable::Challenge);
    failStream(QStringLiteral("World server's challenge is too short for this build"));
}

bool WorldSocket::answersTheSession(const Header &header)
{
    return header.opcode == Opcode::SMSG_AUTH_RESPONSE && header.size >= 2
        && header.size - 2 <= kMaxAuthResponseBody;
}

void WorldSocket::logUnreadableAnswer(const Header &header) const
{
    QString seeds;
    if (build() == 8606) {
        seeds = QLatin1String("setting ") + QLatin1String(ProtocolSeeds::Seed8606Key);
    } else {
        seeds = QLatin1String("settings ")
            + QLatin1String(ProtocolSeeds::Seed12340ServerToClientKey) + QLatin1String(" and ")
            + QLatin1String(ProtocolSeeds::Seed12340ClientToServerKey);
    }
    TLOG_CRITICAL_NOFN(LogCat::WorldSockets).noquote().nospace()
        << "World server's first enciphered header reads as opcode 0x"
        << QString::number(header.opcode, 16).toUpper() << " (" << header.opcode << ") with size "
        << header.size
        << ", no answer to the session packet. The server speaks another build or keys its header "
           "cipher with other seeds: check the game build ("
        << build() << ") and the header seeds, " << seeds << " in Tiralo.conf.";
}

void WorldSocket::breakStream(const QString &reason)
{
    m_broken = true;
    m_pending.reset();
    m_input.clear();
    m_inputPos = 0;
    m_firstEncipheredAt = -1;
    failStream(reason);
}

void WorldSocket::handlePacket(quint32 size, quint16 opcode, const QByteArray &body)
{
    const int row = dispatchIndex()[opcode];
    const bool dump = Logger::isEnabled(LogCat::WorldPackets, QtDebugMsg);
    if (row < 0 && !dump) {
        // The common case in a busy zone: no packet object for bytes nobody reads.
        TLOG_DEBUG_NOFN_LINE(LogCat::WorldSocketsSilent, skipText(opcode, body.size()));
        return;
    }
    WorldPacket packet(opcode);
    packet.setSize(size);
    packet.buffer() = body;
    if (row >= 0)
        packet.setBacklogTicket(takeBacklogTicket());
    TLOG_DEBUG_NOFN_LINE(LogCat::WorldPackets, dumpServerWorldPacket(packet));
    if (row < 0) {
        TLOG_DEBUG_NOFN_LINE(LogCat::WorldSocketsSilent, skipText(opcode, body.size()));
        return;
    }
    const OpcodeSignal &entry = opcodeSignalTable[row];
    TLOG_DEBUG_NOFN_LINE(LogCat::WorldSockets,
                         QLatin1String("Got data for opcode ") + QLatin1String(opcodeText(opcode))
                             + QLatin1String(", body size ") + QString::number(body.size())
                             + QLatin1String(" bytes, emit ") + QLatin1String(entry.name));
    emit recvWorldPacket(packet);
    emit(this->*(entry.signal))(packet);
}
