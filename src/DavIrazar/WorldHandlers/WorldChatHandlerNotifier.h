#pragma once

#include "HandlerNotifier.h"

// What the chat form hears of the world chat handler: one signal per display line, and the
// server's answer to a whisper sent to a name nobody has.
class WorldChatHandlerNotifier : public HandlerOrNotifier
{
    Q_OBJECT
public:
    explicit WorldChatHandlerNotifier(QObject *parent = nullptr, int role = RoleNotifier)
        : HandlerOrNotifier(parent, role)
    { }
    ~WorldChatHandlerNotifier() override { retireLifeGuard(); }

signals:
    // msgType is a WorldChatHandler::MsgType; plMsg is rich text, plName empty when there is no
    // sender.
    void messagePosted(int msgType, QString plName, QString plMsg);
    void whipserPlayerNotFound(QString plName);
};
