#pragma once

#include "ChatChannelsHandlerNotifier.h"
#include "Utilities/LiveRegistry.h"
#include "WorldPacket.h"

#include <QList>
#include <QReadWriteLock>

class SenderNames;
class WorldChatHandler;

// Keeps the chat channels the character has joined, in the order the server confirmed them (a
// channel's position, from 1, is how the user names it), joins the zone's default channels,
// sends the user's joins and leaves, follows the server's channel notices and posts channel
// lines. Lives in the chat thread; only the methods marked "any thread" are for other threads.
class ChatChannelsHandler : public ChatChannelsHandlerNotifier
{
    Q_OBJECT
public:
    ChatChannelsHandler();
    ~ChatChannelsHandler() override;

    // Any thread: queue a join (channel id 0, no password) or a leave into the chat thread.
    void sendJoinChannelLater(const QString &channelName);
    void sendLeaveChannelLater(const QString &channelName);
    // Any thread: the full name at a position counted from 1, "" when there is none. Never waits
    // for a line to be posted: the list's lock is only held while the list changes.
    QString joinedChannelNameByIndex(int position) const;
    // Any thread, likewise: the position counted from 1 of the joined channel of that name, in
    // any case (the input row raises a name's first letter), or 0 when none is joined.
    int joinedChannelPosition(const QString &channelName) const;
    // Any thread, likewise: the name the chat's lines show for a channel, in any case: a joined
    // default channel without its zone ("General - Elwynn Forest" as "General"), any other as it
    // is. The input row names its channel so too.
    Q_INVOKABLE QString displayName(const QString &channelName) const;

    // Takes the channel messages that the chat handler recognises and hands on; both handlers
    // share the chat thread, so each arrives as a direct call. Unique.
    QMetaObject::Connection takeChannelMessagesFrom(WorldChatHandler *chatHandler);

    // Whether a handler pointer, possibly stale, still names a live handler; see LiveRegistry.
    using Registry = LiveRegistry<ChatChannelsHandler>;

public slots:
    void joinToDefaultChannels(uint zoneId);

signals:
    // The join requests of the zone's default channels have gone out.
    void joinedDefaultChannels();

protected:
    void initConnections() override;
    void connectReceivers() override;
    void onStopHandle() override;
    void clearData() override;

private slots:
    void sendJoinChannel(const QString &channelName, uint channelId);
    void sendJoinChannel(const QString &channelName);
    void sendLeaveChannel(const QString &channelName);
    void handleMessageChannel(WorldPacket packet, qulonglong sourceGuid, bool isGmMessage);
    void handleChannelNotify(WorldPacket packet);

private:
    struct JoinedChannel
    {
        QString name; // as the server's join notice gave it
        quint32 channelId = 0; // non-zero for a default channel
    };

    // Whether the handler may speak on its socket; says why not in the log.
    bool isRunningToSend(const QString &what) const;
    int channelPosition(const QString &channelName,
                        Qt::CaseSensitivity sensitivity = Qt::CaseSensitive) const;
    // In any case, as displayName.
    bool isDefaultChannel(const QString &channelName) const;
    bool hasChannelId(quint32 channelId) const;
    void joinChannel(const QString &channelName, quint32 channelId);
    void changeChannel(const QString &channelName, quint32 channelId);
    void leaveChannelAt(int position);
    // The rest of a channel message once its sender is named: the channel checks and the post.
    void postChannelLine(const QString &name, const QString &channelName, const QString &text);

    // Written in the chat thread only; read from the chat input's thread too.
    mutable QReadWriteLock m_channelsLock;
    QList<JoinedChannel *> m_channels;
    // Channel lines whose sender is not named yet; a child, so it follows the handler's thread.
    SenderNames *const m_senderNames;

    const std::shared_ptr<Registry::Guard> m_liveGuard;
};
