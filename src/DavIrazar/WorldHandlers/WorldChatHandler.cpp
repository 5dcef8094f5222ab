#include "WorldChatHandler.h"

#include "ChatMarkup.h"

#include "DbcModels/BaseModelBuilder.h"
#include "DbcModels/ChrRacesBuilder.h"
#include "DbcModels/DbcTemplate.h"
#include "Logger/Log.h"
#include "Logger/LogCategories.h"
#include "PacketDump.h"
#include "SenderNames.h"
#include "ServerData.h"
#include "WorldSocket.h"

#include <QMetaEnum>

namespace {

// Chat types travel in queued sends into the chat thread.
const int s_chatMsgMetaType = qRegisterMetaType<ChatMsg>("ChatMsg");

constexpr quint32 s_droppedLanguage = 0xFFFFFFFF;

bool isSupportedChatType(quint8 type)
{
    switch (type) {
    case 8:
    case 12:
    case 13:
    case 14:
    case 15:
    case 16:
    case 36:
    case 37:
    case 38:
    case 41:
    case 42:
    case 47:
        return false;
    default:
        return true;
    }
}

const char *msgTypeName(WorldChatHandler::MsgType type)
{
    return QMetaEnum::fromType<WorldChatHandler::MsgType>().valueToKey(type);
}

} // namespace

const qint32 WorldChatHandler::chatMsgByMsgType[7] = {
    ChatMsgSay, // Say
    ChatMsgChannel, // Channel
    ChatMsgParty, // Party
    ChatMsgGuild, // Guild
    ChatMsgWhisper, // Whisper
    ChatMsgWhisperInform, // WhisperSelf
    ChatMsgRaid, // Raid
};

WorldChatHandler::WorldChatHandler()
    : WorldChatHandlerNotifier(nullptr, RoleHandler)
    , m_senderNames(new SenderNames(this))
    , m_liveGuard(Registry::enter(this))
{
    Q_UNUSED(s_chatMsgMetaType)
}

WorldChatHandler::~WorldChatHandler()
{
    // First: a thread that is about to queue a send here finishes before anything goes.
    Registry::leave(this, m_liveGuard);
    retireLifeGuard();
}

WorldChatHandler::MsgType WorldChatHandler::msgTypeFromChatMsg(ChatMsg type)
{
    // By number: most chat types have no enumerator.
    switch (qint32(type)) {
    case ChatMsgSystem:
    case 8:
        return System;
    case ChatMsgSay:
    case ChatMsgYell:
        return Say;
    case ChatMsgParty:
    case ChatMsgPartyLeader:
        return Party;
    case ChatMsgRaid:
    case ChatMsgRaidLeader:
    case ChatMsgRaidWarning:
        return Raid;
    case ChatMsgGuild:
    case ChatMsgOfficer:
        return Guild;
    case ChatMsgWhisper:
        return Whisper;
    case ChatMsgWhisperInform:
        return WhisperSelf;
    case ChatMsgChannel:
        return Channel;
    default:
        return Unknown;
    }
}

ChatMsg WorldChatHandler::chatMsgFromMsgType(int msgType)
{
    if (msgType < Say || msgType > Raid)
        return ChatMsgNone;
    return ChatMsg(chatMsgByMsgType[msgType - 1]);
}

QString WorldChatHandler::convertMarkup(const QString &text)
{
    // The rules are those of the two expressions in ChatMarkup.h, applied the way
    // QString::replace applies them, but scanned by hand: the links' lazy groups made the
    // expression engine rescan the rest of the line from every "|H", which a server could turn
    // into hours for one long line.
    QString result = ChatMarkup::replaceLinks(text);
    // A span that ends at the next colour code writes that code back for the next pass. Every
    // pass converts at least every second code and adds none, so the loop ends after a number
    // of passes that grows with the logarithm of the codes.
    QString next;
    while (ChatMarkup::replaceColours(result, next))
        result.swap(next);
    return result;
}

void WorldChatHandler::sendChatMessageLater(int msgType, const QString &msg, const QString &to)
{
    const ChatMsg type = chatMsgFromMsgType(msgType);
    invokeLater([this, type, msg, to] { sendChatMessage(type, msg, to); });
}

void WorldChatHandler::setPlayer(Player player)
{
    m_player = player;
    ChrRacesBuilder builder(currentDbcExpansion.load());
    const QSharedPointer<ChrRacesModel> race = builder.get(m_player.race());
    m_language = race->baseLang();
    m_languageUnknown = race->raceId() != m_player.race() || m_language == 0;
    if (m_languageUnknown) {
        TLOG_CRITICAL(LogCat::Handlers)
            << "No chat language for the character's race" << m_player.race();
    }
}

void WorldChatHandler::initConnections()
{
    // Lines that arrive before the chat form listens are kept for it.
    disableBroadcast(true);
}

void WorldChatHandler::connectReceivers()
{
    if (WorldSocket *world = socket<WorldSocket>()) {
        connect(world, &WorldSocket::recvMessageChat, this, &WorldChatHandler::handleMessageChat,
                Qt::UniqueConnection);
        connect(world, &WorldSocket::recvMessageGmChat, this,
                &WorldChatHandler::handleMessageGmChat, Qt::UniqueConnection);
        connect(world, &WorldSocket::recvServerMessage, this,
                &WorldChatHandler::handleServerMessage, Qt::UniqueConnection);
        connect(world, &WorldSocket::recvChatPlayerNotFound, this,
                &WorldChatHandler::handleChatPlayerNotFound, Qt::UniqueConnection);
        connect(world, &WorldSocket::recvMotd, this, &WorldChatHandler::handleMotdMessage,
                Qt::UniqueConnection);
        // The in-game handler reads notifications too, in another thread. Read here as well, in
        // the order the socket read them, they keep their place among the chat lines and in the
        // history that the chat form has replayed.
        connect(world, &WorldSocket::recvNotification, this, &WorldChatHandler::handleNotification,
                Qt::UniqueConnection);
    }
}

void WorldChatHandler::onStopHandle()
{
    m_senderNames->clear();
}

void WorldChatHandler::sendChatMessage(ChatMsg type, const QString &msg, const QString &to)
{
    TLOG_DEBUG_LINE(LogCat::Handlers, QStringLiteral("Handling..."));
    // Queued before the stop, it may come after the stay has ended and its socket is gone.
    if (!isHandlerRunning()) {
        TLOG_DEBUG(LogCat::Handlers) << "Not running, chat message not sent";
        return;
    }
    if (msg.isEmpty()) {
        TLOG_WARNING(LogCat::Handlers) << "Chat message is empty!";
        return;
    }
    // Servers drop chat in language 0 as a cheating attempt: the line would vanish unseen.
    if (m_languageUnknown) {
        TLOG_CRITICAL(LogCat::Handlers)
            << "No chat language for the character's race: chat message not sent";
        return;
    }

    WorldPacket packet(Opcode::CMSG_MESSAGECHAT);
    packet << quint32(type) << quint32(m_language);
    if (type == ChatMsgWhisper) {
        if (to.isEmpty()) {
            TLOG_CRITICAL(LogCat::Handlers) << "Chat message recipient is empty!";
            return;
        }
        packet << to.toUtf8().constData();
    } else if (type == ChatMsgChannel) {
        if (to.isEmpty()) {
            TLOG_CRITICAL(LogCat::Handlers) << "Chat message channel is empty!";
            return;
        }
        packet << to.toUtf8().constData();
    }
    const QByteArray text = msg.toUtf8();
    packet << text.constData();

    WowSocket *wowSocket = socket();
    if (!wowSocket) {
        TLOG_CRITICAL(LogCat::Handlers) << "No world socket to send the chat message on";
        return;
    }
    wowSocket->sendPacket(&packet, false);
    TLOG_DEBUG(LogCat::Chat) << "Sended:" << text;
}

void WorldChatHandler::handleMessageChat(WorldPacket packet)
{
    if (isStopRequested())
        return;
    TLOG_DEBUG_LINE(LogCat::Handlers, QStringLiteral("Handling..."));
    handleMessageChatImpl(WorldPacket(packet), false);
}

void WorldChatHandler::handleMessageGmChat(WorldPacket packet)
{
    if (isStopRequested())
        return;
    TLOG_DEBUG_LINE(LogCat::Handlers, QStringLiteral("Handling..."));
    handleMessageChatImpl(WorldPacket(packet), true);
}

void WorldChatHandler::handleMessageChatImpl(WorldPacket packet, bool isGmMessage)
{
    quint8 type = 0;
    quint32 language = 0;
    packet >> type >> language;
    if (language == s_droppedLanguage)
        return;
    quint64 sourceGuid = 0;
    quint32 unused32 = 0;
    packet >> sourceGuid >> unused32;

    if (type == ChatMsgChannel) {
        // The channel handler reads the channel part after this common head.
        emit messageToChannelReceived(packet, sourceGuid, isGmMessage);
        return;
    }
    if (!isSupportedChatType(type)) {
        TLOG_DEBUG(LogCat::Handlers).noquote() << QStringLiteral("Got not supported message type: ")
                + QString::fromLatin1(hexString(type));
        return;
    }

    QString name;
    if (isGmMessage)
        packet >> unused32 >> name;
    quint64 target = 0;
    QString text;
    quint8 tag = 0;
    packet >> target >> unused32 >> text >> tag;
    if (type == ChatMsgAchievement || type == ChatMsgGuildAchievement)
        packet >> unused32;

    const QString converted = convertMarkup(ChatMarkup::escapeHtml(text));
    const MsgType displayType = msgTypeFromChatMsg(ChatMsg(type));
    // Never waits here: a line of an unknown sender is posted once its name is known.
    m_senderNames->post(serverData(), sourceGuid, name,
                        [this, displayType, converted](const QString &senderName) {
                            postChatLine(displayType, senderName, converted);
                        });
}

void WorldChatHandler::postChatLine(MsgType displayType, const QString &name, const QString &text)
{
    TLOG_DEBUG(LogCat::Chat) << "Received" << msgTypeName(displayType) << "from" << name << ":"
                             << text;
    emit messagePosted(displayType, name, text);
}

void WorldChatHandler::handleServerMessage(WorldPacket packet)
{
    if (isStopRequested())
        return;
    TLOG_DEBUG_LINE(LogCat::Handlers, QStringLiteral("Handling..."));
    quint32 id = 0;
    QString text;
    packet >> id >> text;
    BaseModelBuilder<ServerMessagesModel> builder(currentDbcExpansion.load());
    // The template's "%s" is filled as text: neither the template nor the server's text is ever
    // read as a format.
    const QString line = DbcTemplate::fill(builder.get(int(id))->message(), text);
    postSystemLine(line, "Received server message : ");
}

void WorldChatHandler::handleChatPlayerNotFound(WorldPacket packet)
{
    if (isStopRequested())
        return;
    TLOG_DEBUG_LINE(LogCat::Handlers, QStringLiteral("Handling..."));
    QString name;
    packet >> name;
    emit whipserPlayerNotFound(name);
}

void WorldChatHandler::handleMotdMessage(WorldPacket packet)
{
    if (isStopRequested())
        return;
    TLOG_DEBUG_LINE(LogCat::Handlers, QStringLiteral("Handling..."));
    quint32 count = 0;
    packet >> count;
    // The packet bounds the lines, not the count the server claims: a count of four billion
    // must not post four billion empty lines.
    for (quint32 i = 0; i < count && packet.remaining() > 0; ++i) {
        QString line;
        packet >> line;
        postSystemLine(line, "Received MOTD message : ");
    }
}

void WorldChatHandler::handleNotification(WorldPacket packet)
{
    if (isStopRequested())
        return;
    TLOG_DEBUG_LINE(LogCat::Handlers, QStringLiteral("Handling..."));
    QString text;
    packet >> text;
    // Shown as the server wrote it: escaped, with no markup made of it.
    const QString line = ChatMarkup::escapeHtml(text);
    TLOG_DEBUG_LINE(LogCat::Chat, QStringLiteral("Received notification : ") + line);
    emit messagePosted(Notification, QString(), line);
}

void WorldChatHandler::postSystemLine(const QString &line, const char *what)
{
    const QString converted = convertMarkup(ChatMarkup::escapeHtml(line));
    // A message of the day is many lines at once.
    TLOG_DEBUG_LINE(LogCat::Chat, QLatin1String(what) + converted);
    emit messagePosted(System, QString(), converted);
}
