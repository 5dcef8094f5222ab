#pragma once

#include "TwinObject.h"
#include "WorldHandlers/ChatChannelsHandler.h"
#include "WorldHandlers/WorldChatHandler.h"
#include "WorldHandlers/WorldIngameHandler.h"

#include <QString>

// What both halves of the chat input processor share: the input state they each declare as
// properties (the handler pointers are not owned) and the signals relayed from the backend to
// every frontend.
class ChatProcessorTwin : public TwinObject
{
    Q_OBJECT
public:
    // How far the world has let the character in, for the lines ended in the input: with no
    // in-game handler known they go at once; while it is being entered they wait; once it has
    // let the character in they go; when it has not within the bound, each comes back.
    enum WorldEntry {
        WorldEntryUnknown = 0,
        WorldEntering = 1,
        WorldEntered = 2,
        WorldNotEntered = 3
    };
    Q_ENUM(WorldEntry)

    // How the input keeps a line end of a text of several lines: the sign a person sees, then a
    // line feed (which the input shows as a blank). Text from outside never brings a control
    // character into the input, so a sign typed or pasted on its own stays text.
    enum LineEndMark { LineEndSign = 0x21b5, LineEndBreak = 0x000a };
    Q_ENUM(LineEndMark)
    static QString lineEnd()
    {
        const QChar mark[] = {QChar(LineEndSign), QChar(LineEndBreak)};
        return QString(mark, 2);
    }

    using TwinObject::TwinObject;
    Kind twinKind() const override { return KindTwin; }
    virtual void twinFamilyMember() = 0;

    WorldChatHandler *chatHandler() const { return m_chatHandler; }
    ChatChannelsHandler *channelsHandler() const { return m_channelsHandler; }
    WorldIngameHandler *ingameHandler() const { return m_ingameHandler; }
    QString inputString() const { return m_inputString; }
    int activeMsgType() const { return m_activeMsgType; }
    QString to() const { return m_to; }
    int answersTaken() const { return m_answersTaken; }
    int choicesMade() const { return m_choicesMade; }

signals:
    // The line as the backend recognised it (what that does to the input, inputAnswered says).
    void commandRecognized(QString line);
    void commandSwitchChatType(int msgType, QString to);
    // The joined channel chosen by "/N", or of a recalled line, counted from 1; 0 for a recalled
    // line's channel that is no longer joined.
    void commandSwitchChannelIndex(int index);
    // A line starting with "/" is no command (nor is "/N" while no joined channel has that
    // number), so nothing was sent: the line Return sent (send()), or the line in the input that
    // recognizeEnterCommands() checked, which sends nothing.
    void commandUnknown(QString line);
    void chatHistoryLineRecovered(int msgType, QString msg, QString to);
    // A line for a channel that is not joined (one left since the line was written, or one named
    // by its number that was never joined) was not sent: the server would only refuse it. The
    // channel's name, or the number it was named by.
    void channelNotJoined(QString channelName);
    // The send request has been dealt with, whatever came of it.
    void messageSended();
    // What an answer of the backend (a command recognised, a line recalled or refused) does to
    // the input, all in one, numbered from 1: the backend reads the input's lines through the
    // answers the input has not taken yet (answersTaken), since an input keeps taking keys
    // while an answer is on its way. On the input's line numbered `line` (the count of the
    // lines it had sent before it), `taken` at its start gives way to `put`. A line of -1 gives
    // lines back (`put`, several kept apart by lineEnd()): they go after whatever the input
    // holds as it takes them, each on a line of its own, or into its line being typed when that
    // is empty; so they never join a line typed meanwhile, and the line being typed stays what it
    // was unless it was empty. When msgType is not Unknown the input switches to that type and
    // target, and a channelIndex of 0 or more is the channel's number to show, unless the
    // person has chosen a type or target since the answer was given: `choices` is the count of
    // those choices (choicesMade) the backend had then, and a later choice wins.
    void inputAnswered(int answer, int line, QString taken, QString put, int msgType, QString to,
                       int channelIndex, int choices);
    // How far the world has let the character in (a WorldEntry), each time that changes, and
    // again for each line given back since the world has not let the character in.
    void worldEntryReported(int entry);
    // How many lines ended in the input wait (for the world, or for a channel to be joined),
    // each time that changes.
    void linesWaitingReported(int lines);
    // Lines that waited were dropped, unsent: the stay they were for has ended, and they never go
    // to another character.
    void linesNotSent(int lines);

protected:
    WorldChatHandler *m_chatHandler = nullptr;
    ChatChannelsHandler *m_channelsHandler = nullptr;
    WorldIngameHandler *m_ingameHandler = nullptr;
    QString m_inputString;
    int m_activeMsgType = 1; // WorldChatHandler::Say
    QString m_to;
    int m_answersTaken = 0;
    int m_choicesMade = 0;
};
