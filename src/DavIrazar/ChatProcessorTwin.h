#pragma once

#include "TwinObject.h"
#include "WorldHandlers/ChatChannelsHandler.h"
#include "WorldHandlers/WorldChatHandler.h"

#include <QString>

// What both halves of the chat input processor share: the input state they each declare as
// properties (the handler pointers are not owned) and the signals relayed from the backend to
// every frontend.
class ChatProcessorTwin : public TwinObject
{
    Q_OBJECT
public:
    using TwinObject::TwinObject;
    Kind twinKind() const override { return KindTwin; }
    virtual void twinFamilyMember() = 0;

    WorldChatHandler *chatHandler() const { return m_chatHandler; }
    ChatChannelsHandler *channelsHandler() const { return m_channelsHandler; }
    QString inputString() const { return m_inputString; }
    int activeMsgType() const { return m_activeMsgType; }
    QString to() const { return m_to; }

signals:
    // The line as the backend recognised it: the input takes just that off its text, so keys
    // typed after it, before this came back from the backend's thread, stay.
    void commandRecognized(QString line);
    void commandSwitchChatType(int msgType, QString to);
    // The joined channel chosen by "/N", or of a recalled line, counted from 1; 0 for a recalled
    // line's channel that is no longer joined.
    void commandSwitchChannelIndex(int index);
    void commandUnknown();
    void chatHistoryLineRecovered(int msgType, QString msg, QString to);
    // A line for a channel that is not joined (one left since the line was written) was not
    // sent: the server would only refuse it.
    void channelNotJoined(QString channelName);
    // The send request has been dealt with, whatever came of it.
    void messageSended();

protected:
    WorldChatHandler *m_chatHandler = nullptr;
    ChatChannelsHandler *m_channelsHandler = nullptr;
    QString m_inputString;
    int m_activeMsgType = 1; // WorldChatHandler::Say
    QString m_to;
};
