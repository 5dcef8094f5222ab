#pragma once

#include "HandlerNotifier.h"

// What the chat form hears of the chat channels handler: channel lines and the changes of the
// joined channels, each channel labelled "position. name".
class ChatChannelsHandlerNotifier : public HandlerOrNotifier
{
    Q_OBJECT
public:
    explicit ChatChannelsHandlerNotifier(QObject *parent = nullptr, int role = RoleNotifier)
        : HandlerOrNotifier(parent, role)
    { }
    ~ChatChannelsHandlerNotifier() override { retireLifeGuard(); }

signals:
    void messagePosted(int msgType, QString plName, QString plMsg, QString channelName);
    void joinedChannel(QString channelName);
    void changedChannel(QString channelName);
    void leftChannel(QString channelName);
    // The name as the user asked for it.
    void alreadyOnChannel(QString channelName);
    void notOnChannel();
};
