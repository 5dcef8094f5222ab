/*
 * Implements the channel handler. Joins and leaves go out from the chat thread (the Later methods
 * queue them there), but the joined list changes only on the server's notices: a join notice
 * appends a channel or renames one with the same channel id, and a leave notice removes it. The
 * list owns its JoinedChannel objects and sits under a read-write lock, so other threads can read
 * positions and names. Channel messages come from the world chat handler and pass through
 * SenderNames, which calls postChannelLine once the sender is named.
 */
#include "ChatChannelsHandler.h"

#include "ChatMarkup.h"

#include "DbcModels/BaseModelBuilder.h"
#include "DbcModels/DbcTemplate.h"
#include "Logger/Log.h"
#include "Logger/LogCategories.h"
#include "SenderNames.h"
#include "ServerData.h"
#include "WorldChatHandler.h"
#include "WorldSocket.h"

#include <QMetaEnum>
#include <QReadLocker>
#include <QWriteLocker>

namespace {

// Where SMSG_MESSAGECHAT's channel part starts: type, language, sender guid and a 32-bit word,
// which the world chat handler has read already.
constexpr qint64 s_channelPartOffset = 17;

// Not joined by default, whatever the channel table says.
constexpr uint s_skippedDefaultChannelId = 23;

enum ChannelNotice : quint8 {
    NoticePlayerJoined = 0,
    NoticePlayerLeft = 1,
    NoticeYouJoined = 2,
    NoticeYouLeft = 3,
    NoticeWrongPassword = 4,
    NoticeNotMember = 5,
};

QString channelLabel(int position, const QString &name)
{
    return QString::number(position) + QStringLiteral(". ") + name;
}

} // namespace

ChatChannelsHandler::ChatChannelsHandler()
    : ChatChannelsHandlerNotifier(nullptr, RoleHandler)
    , m_senderNames(new SenderNames(this))
    , m_liveGuard(Registry::enter(this))
{ }

ChatChannelsHandler::~ChatChannelsHandler()
{
    // First: a reader in another thread finishes before the list goes.
    Registry::leave(this, m_liveGuard);
    retireLifeGuard();
    // The list owns its JoinedChannel objects; clearData deletes them under the write lock.
    clearData();
}

void ChatChannelsHandler::sendJoinChannelLater(const QString &channelName)
{
    // Captures the name by value and runs the one-argument overload, which sends channel id 0.
    invokeLater([this, channelName] { sendJoinChannel(channelName); });
}

void ChatChannelsHandler::sendLeaveChannelLater(const QString &channelName)
{
    invokeLater([this, channelName] { sendLeaveChannel(channelName); });
}

QString ChatChannelsHandler::joinedChannelNameByIndex(int position) const
{
    QReadLocker locker(&m_channelsLock);
    // Positions count from 1, so 0, negatives and anything past the end give an empty, non-null
    // string.
    if (position < 1 || position > m_channels.size())
        return QString(QLatin1String(""));
    return m_channels.at(position - 1)->name;
}

int ChatChannelsHandler::joinedChannelPosition(const QString &channelName) const
{
    // Case-insensitive, unlike the case-sensitive lookup that the joins, leaves and posts use.
    return channelPosition(channelName, Qt::CaseInsensitive);
}

QString ChatChannelsHandler::displayName(const QString &channelName) const
{
    // Only a joined channel with a non-zero id is cut, at " - " or else at ": ". For example,
    // "Trade - City" is cut at index 5 and gives "Trade", while a user channel named "a - b" stays
    // whole.
    if (!isDefaultChannel(channelName))
        return channelName;
    int cut = channelName.indexOf(QLatin1String(" - "));
    if (cut < 0)
        cut = channelName.indexOf(QLatin1String(": "));
    return cut >= 0 ? channelName.left(cut) : channelName;
}

QMetaObject::Connection ChatChannelsHandler::takeChannelMessagesFrom(WorldChatHandler *chatHandler)
{
    // If this connection already exists, Qt refuses the duplicate and returns an invalid
    // connection, so a second call never delivers a message twice.
    return connect(chatHandler, &WorldChatHandler::messageToChannelReceived, this,
                   &ChatChannelsHandler::handleMessageChannel, Qt::UniqueConnection);
}

void ChatChannelsHandler::initConnections()
{
    // Channel events that happen before the chat form listens are kept for it.
    disableBroadcast(true);
}

void ChatChannelsHandler::connectReceivers()
{
    // Without a world socket no channel notices arrive, and the list never changes.
    if (WorldSocket *world = socket<WorldSocket>()) {
        connect(world, &WorldSocket::recvChannelNotify, this,
                &ChatChannelsHandler::handleChannelNotify, Qt::UniqueConnection);
    }
}

void ChatChannelsHandler::onStopHandle()
{
    // Drops the channel lines still waiting for their sender's name.
    m_senderNames->clear();
}

void ChatChannelsHandler::clearData()
{
    QWriteLocker locker(&m_channelsLock);
    qDeleteAll(m_channels);
    m_channels.clear();
}

void ChatChannelsHandler::joinToDefaultChannels(uint zoneId)
{
    if (!isRunningToSend("default channels"))
        return;
    // The channel table and the area both come from the DBC tables of the current expansion; the
    // area is looked up by the zone id.
    const int expansion = currentDbcExpansion.load();
    const QList<QSharedPointer<ChatChannelsModel>> channels =
        BaseModelBuilder<ChatChannelsModel>(expansion).get();
    const QSharedPointer<AreaTableModel> area =
        BaseModelBuilder<AreaTableModel>(expansion).get(int(zoneId));
    for (const QSharedPointer<ChatChannelsModel> &channel : channels) {
        if (channel->id() == s_skippedDefaultChannelId)
            continue;
        // Filled as text: a "%" in an area name stays what it is.
        sendJoinChannel(DbcTemplate::fill(channel->name(), area->areaName()), channel->id());
    }
    // Means only that the requests have gone out; each channel enters the list later, when its
    // join notice arrives.
    emit joinedDefaultChannels();
}

void ChatChannelsHandler::sendJoinChannel(const QString &channelName, uint channelId)
{
    TLOG_DEBUG_LINE(LogCat::Handlers, QStringLiteral("Handling..."));
    if (!isRunningToSend(channelName))
        return;
    // An exact-name match is not requested again; the same name in another case is still sent.
    if (channelPosition(channelName) != 0) {
        emit alreadyOnChannel(channelName);
        TLOG_DEBUG(LogCat::Handlers) << "Trying to join to already joined channel:" << channelName;
        return;
    }
    WowSocket *wowSocket = socket();
    if (!wowSocket) {
        TLOG_CRITICAL(LogCat::Handlers) << "No world socket to join" << channelName << "on";
        return;
    }
    WorldPacket packet(Opcode::CMSG_JOIN_CHANNEL);
    // Body: 32-bit channel id, two zero bytes, the name as a NUL-ended string, then an empty
    // password string.
    packet << quint32(channelId) << quint8(0) << quint8(0) << channelName.toUtf8().constData()
           << ""; // no password
    wowSocket->sendPacket(&packet, false);
    // The list changes only when the server confirms the join.
    TLOG_DEBUG(LogCat::Handlers) << "Send join channel" << channelName << ", id" << channelId;
}

void ChatChannelsHandler::sendJoinChannel(const QString &channelName)
{
    sendJoinChannel(channelName, 0);
}

void ChatChannelsHandler::sendLeaveChannel(const QString &channelName)
{
    TLOG_DEBUG_LINE(LogCat::Handlers, QStringLiteral("Handling..."));
    if (!isRunningToSend(channelName))
        return;
    if (channelPosition(channelName) == 0) {
        // Sent all the same: the server may know a channel the client lost track of.
        TLOG_DEBUG(LogCat::Handlers)
            << "Trying to leave from channel, which not joined on client:" << channelName;
    }
    WowSocket *wowSocket = socket();
    if (!wowSocket) {
        TLOG_CRITICAL(LogCat::Handlers) << "No world socket to leave" << channelName << "on";
        return;
    }
    WorldPacket packet(Opcode::CMSG_LEAVE_CHANNEL);
    // Body: a zero 32-bit word, then the name as a NUL-ended string.
    packet << quint32(0) << channelName.toUtf8().constData();
    wowSocket->sendPacket(&packet, false);
}

bool ChatChannelsHandler::isRunningToSend(const QString &what) const
{
    // A request queued before the stop may come after the stay has ended and its socket is gone.
    if (isHandlerRunning())
        return true;
    TLOG_DEBUG(LogCat::Handlers) << "Not running, nothing sent for" << what;
    return false;
}

void ChatChannelsHandler::handleChannelNotify(WorldPacket packet)
{
    // Once a stop is requested, the packet is dropped unread.
    if (isStopRequested())
        return;
    TLOG_DEBUG_LINE(LogCat::Handlers, QStringLiteral("Handling..."));
    quint8 notice = 0;
    QString channelName;
    packet >> notice >> channelName;
    switch (notice) {
    case NoticePlayerJoined:
    // The other player's GUID is read and not used; these notices leave the list as it is.
    case NoticePlayerLeft: {
        quint64 playerGuid = 0;
        packet >> playerGuid;
        break;
    }
    case NoticeYouJoined: {
        quint8 flags = 0;
        quint32 channelId = 0;
        packet >> flags >> channelId;
        // A non-zero channel id marks a default channel, which may replace an existing entry
        // rather than add one (see joinChannel).
        joinChannel(channelName, channelId);
        break;
    }
    case NoticeYouLeft: {
        // Uses the exact name from the server's notice; an unknown name is ignored quietly.
        const int position = channelPosition(channelName);
        if (position != 0)
            leaveChannelAt(position);
        break;
    }
    case NoticeNotMember:
        emit notOnChannel();
        TLOG_CRITICAL(LogCat::Default) << "Not on channel while trying to write to channel etc.";
        break;
    // Wrong-password notices and any other codes change nothing.
    default:
        break;
    }
}

void ChatChannelsHandler::handleMessageChannel(WorldPacket packet, qulonglong sourceGuid,
                                               bool isGmMessage)
{
    if (isStopRequested())
        return;
    TLOG_DEBUG_LINE(LogCat::Handlers, QStringLiteral("Handling..."));
    // Never past the end: seeking a writable buffer there would pad it.
    packet.seek(qMin<qint64>(s_channelPartOffset, packet.data().size()));
    quint32 unused32 = 0;
    QString name;
    // A GM message carries a 32-bit word and the sender's name before the channel name; for
    // others, name stays empty when it goes to the sender lookup.
    if (isGmMessage)
        packet >> unused32 >> name;
    QString channelName;
    quint64 target = 0;
    QString text;
    quint8 tag = 0;
    // The target, the 32-bit word and the tag are read only to keep the read order; none of them
    // is used.
    packet >> channelName >> target >> unused32 >> text >> tag;

    // Never waits here: the checks and the post follow once the sender is named.
    m_senderNames->post(serverData(), sourceGuid, name,
                        [this, channelName, text](const QString &senderName) {
                            postChannelLine(senderName, channelName, text);
                        });
}

void ChatChannelsHandler::postChannelLine(const QString &name, const QString &channelName,
                                          const QString &text)
{
    if (channelName.isEmpty()) {
        TLOG_CRITICAL(LogCat::Handlers) << "Received empty channel name!?";
        return;
    }
    // Case-sensitive, against the name as the server sent it with the message.
    const int position = channelPosition(channelName);
    if (position == 0) {
        TLOG_CRITICAL(LogCat::Handlers).noquote().nospace()
            << "Trying to receive messege from not joined channel: " << channelName;
        return;
    }

    // For example, "General - Elwynn Forest" at position 2 gives "2. General".
    const QString label = channelLabel(position, displayName(channelName));

    // The text is escaped for HTML first, and convertMarkup then works on the escaped text.
    const QString converted = WorldChatHandler::convertMarkup(ChatMarkup::escapeHtml(text));
    const WorldChatHandler::MsgType type = WorldChatHandler::msgTypeFromChatMsg(ChatMsgChannel);
    TLOG_DEBUG(LogCat::Chat) << "Received"
                             << QMetaEnum::fromType<WorldChatHandler::MsgType>().valueToKey(type)
                             << "from" << name << ":" << converted;
    emit messagePosted(type, name, converted, label);
}

int ChatChannelsHandler::channelPosition(const QString &channelName,
                                         Qt::CaseSensitivity sensitivity) const
{
    QReadLocker locker(&m_channelsLock);
    // The first match wins; the result counts from 1, and 0 means not joined.
    for (int i = 0; i < m_channels.size(); ++i) {
        if (m_channels.at(i)->name.compare(channelName, sensitivity) == 0)
            return i + 1;
    }
    return 0;
}

bool ChatChannelsHandler::isDefaultChannel(const QString &channelName) const
{
    QReadLocker locker(&m_channelsLock);
    for (const JoinedChannel *channel : m_channels) {
        // The first name match decides: a zero channel id means a user channel.
        if (channel->name.compare(channelName, Qt::CaseInsensitive) == 0)
            return channel->channelId != 0;
    }
    return false;
}

bool ChatChannelsHandler::hasChannelId(quint32 channelId) const
{
    QReadLocker locker(&m_channelsLock);
    for (const JoinedChannel *channel : m_channels) {
        if (channel->channelId == channelId)
            return true;
    }
    return false;
}

void ChatChannelsHandler::joinChannel(const QString &channelName, quint32 channelId)
{
    // A default channel joined again under another zone's name keeps its place.
    if (channelId != 0 && hasChannelId(channelId)) {
        changeChannel(channelName, channelId);
        return;
    }
    QString label;
    {
        QWriteLocker locker(&m_channelsLock);
        m_channels.append(new JoinedChannel{channelName, channelId});
        // Taken after the append and under the same lock, so the label holds the new channel's own
        // position.
        label = channelLabel(m_channels.size(), channelName);
    }
    TLOG_DEBUG(LogCat::Handlers) << "Joined to channel:" << label;
    emit joinedChannel(label);
}

void ChatChannelsHandler::changeChannel(const QString &channelName, quint32 channelId)
{
    QString label;
    {
        QWriteLocker locker(&m_channelsLock);
        for (int i = 0; i < m_channels.size(); ++i) {
            if (m_channels.at(i)->channelId == channelId) {
                m_channels.at(i)->name = channelName;
                label = channelLabel(i + 1, channelName);
                break;
            }
        }
    }
    // A null label means no entry held the id by the time the write lock was taken; nothing is
    // emitted.
    if (label.isNull())
        return;
    TLOG_DEBUG(LogCat::Handlers) << "Changed channel:" << label;
    emit changedChannel(label);
}

void ChatChannelsHandler::leaveChannelAt(int position)
{
    QString label;
    {
        QWriteLocker locker(&m_channelsLock);
        if (position >= 1 && position <= m_channels.size()) {
            // takeAt moves the later channels down one: leaving position 2 of 3 makes the third
            // channel position 2.
            JoinedChannel *channel = m_channels.takeAt(position - 1);
            label = channelLabel(position, channel->name);
            delete channel;
        }
    }
    // The label stays null when the position is outside 1..size.
    if (label.isNull()) {
        TLOG_CRITICAL(LogCat::Handlers).nospace()
            << "Trying to leave from channel on non existing position: " << position;
        return;
    }
    TLOG_DEBUG(LogCat::Handlers) << "Left channel:" << label;
    emit leftChannel(label);
}
