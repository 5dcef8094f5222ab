#pragma once

#include "Player.h"
#include "Utilities/LiveRegistry.h"
#include "WorldChatHandlerNotifier.h"
#include "WorldPacket.h"

#include <QMetaType>

class SenderNames;

// The protocol's chat type, as CMSG_MESSAGECHAT and SMSG_MESSAGECHAT carry it. Both builds number
// alike; only the types the client treats specially are named, the rest travel as numbers.
enum ChatMsg : qint32 {
    ChatMsgNone = -1, // sent for display types that have no chat type
    ChatMsgSystem = 0,
    ChatMsgSay = 1,
    ChatMsgParty = 2,
    ChatMsgRaid = 3,
    ChatMsgGuild = 4,
    ChatMsgOfficer = 5,
    ChatMsgYell = 6,
    ChatMsgWhisper = 7,
    ChatMsgWhisperInform = 9,
    ChatMsgChannel = 17,
    ChatMsgRaidLeader = 39,
    ChatMsgRaidWarning = 40,
    ChatMsgAchievement = 48,
    ChatMsgGuildAchievement = 49,
    ChatMsgPartyLeader = 51,
};
Q_DECLARE_METATYPE(ChatMsg)

// Turns received chat, server messages, notifications and the message of the day into display
// lines, and sends the user's chat in the chosen character's language. Lives in the chat thread,
// which it shares with the chat channels handler; channel messages are only recognised here and
// handed on.
class WorldChatHandler : public WorldChatHandlerNotifier
{
    Q_OBJECT
public:
    // The type of every line shown to the user, and of the chat input's active type.
    enum MsgType {
        Unknown = 0,
        Say = 1,
        Channel = 2,
        Party = 3,
        Guild = 4,
        Whisper = 5,
        WhisperSelf = 6,
        Raid = 7,
        System = 8,
        Notification = 9, // the server's notifications
    };
    Q_ENUM(MsgType)

    // The chat type to send for display types Say..Raid, indexed by MsgType - 1.
    static const qint32 chatMsgByMsgType[7];

    WorldChatHandler();
    ~WorldChatHandler() override;

    static MsgType msgTypeFromChatMsg(ChatMsg type);
    // ChatMsgNone for a display type that has no chat type.
    static ChatMsg chatMsgFromMsgType(int msgType);
    // Game markup of already escaped text to rich text: links keep their visible text, colour
    // codes become font elements.
    static QString convertMarkup(const QString &text);

    // Any thread: queues the send into the chat thread.
    void sendChatMessageLater(int msgType, const QString &msg, const QString &to);

    // Whether a handler pointer, possibly stale, still names a live handler; see LiveRegistry.
    using Registry = LiveRegistry<WorldChatHandler>;

public slots:
    void setPlayer(Player player);

signals:
    // The whole body of a channel message, for the chat channels handler (same thread).
    void messageToChannelReceived(const WorldPacket &packet, qulonglong sourceGuid,
                                  bool isGmMessage);

protected:
    void initConnections() override;
    void connectReceivers() override;
    void onStopHandle() override;

private slots:
    void sendChatMessage(ChatMsg type, const QString &msg, const QString &to);
    void handleMessageChat(WorldPacket packet);
    void handleMessageGmChat(WorldPacket packet);
    void handleServerMessage(WorldPacket packet);
    void handleChatPlayerNotFound(WorldPacket packet);
    void handleMotdMessage(WorldPacket packet);
    void handleNotification(WorldPacket packet);
    void handleMessageChatImpl(WorldPacket packet, bool isGmMessage = false);

private:
    // Posts one System line from a server text: escaped, markup converted.
    void postSystemLine(const QString &line, const char *what);
    void postChatLine(MsgType displayType, const QString &name, const QString &text);

    // Both touched in the chat thread only.
    Player m_player;
    quint32 m_language = 0;
    // A character was given whose race's language could not be read.
    bool m_languageUnknown = false;
    // Lines whose sender is not named yet; a child, so it follows the handler's thread.
    SenderNames *const m_senderNames;

    const std::shared_ptr<Registry::Guard> m_liveGuard;
};
