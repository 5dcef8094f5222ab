#pragma once

#include "ChatProcessorTwin.h"

#include <QStringList>
#include <QTimer>
#include <QVector>

class ChatSaver;
struct ChatHistoryLine;

// The chat input processor's worker, in the shared network thread: sends plain lines through
// the world chat handler and remembers them, recognises the slash commands, walks the input
// history. It only ever queues work into the chat thread, apart from reading a joined channel's
// name, and uses a handler only while that handler is alive: the handlers end with each stay in
// the world, while this backend lives as long as any chat input frontend.
class ChatProcessorBackend final : public ChatProcessorTwin
{
    Q_OBJECT
    Q_PROPERTY(WorldChatHandler *chatHandler READ chatHandler WRITE setChatHandler)
    Q_PROPERTY(ChatChannelsHandler *channelsHandler READ channelsHandler WRITE setChannelsHandler)
    Q_PROPERTY(WorldIngameHandler *ingameHandler READ ingameHandler WRITE setIngameHandler)
    Q_PROPERTY(QString inputString READ inputString WRITE setInputString NOTIFY inputStringChanged)
    Q_PROPERTY(int activeMsgType READ activeMsgType WRITE setActiveMsgType)
    Q_PROPERTY(QString to READ to WRITE setTo)
    Q_PROPERTY(int answersTaken READ answersTaken WRITE setAnswersTaken)
    Q_PROPERTY(int choicesMade READ choicesMade WRITE setChoicesMade)
public:
    enum Trigger { RecognizeOnSpace = 1, RecognizeOnEnter = 2 };

    // A handler takes the command with commandRecognized() before anything else it emits, or
    // returns false, having emitted nothing, when the line names nothing it can act on: the line
    // is then no command.
    using CommandHandler = bool (ChatProcessorBackend::*)(QStringList args);
    struct ChatCommand
    {
        char pattern[104];
        CommandHandler handler;
        int flags;
    };
    static const ChatCommand chatCommandTable[8];

    // How long lines ended before the world has let the character in wait for it: the console
    // client's own bound on reaching the world, well past the few seconds a busy server takes,
    // and short enough that the person is told while still at the keys.
    static constexpr int WorldEntryBoundMs = 30000;
    // Test seam: the bound of the waits that start from now on; 0 or less restores the default.
    static void setWorldEntryBound(int ms);

    explicit ChatProcessorBackend(QObject *parent = nullptr);
    ~ChatProcessorBackend() override;

    Kind twinKind() const override { return KindBackend; }
    void twinFamilyMember() override { }

    // The handler pointers may name handlers that have already ended; they are looked up as
    // live handlers at each use, never followed blindly.
    void setChatHandler(WorldChatHandler *arg);
    void setChannelsHandler(ChatChannelsHandler *arg);
    // Looked up as a live handler, never followed blindly; a new one (or none) gives back the
    // lines that waited for the one before.
    void setIngameHandler(WorldIngameHandler *arg);
    void setInputString(const QString &arg);
    void setActiveMsgType(int arg);
    void setTo(const QString &arg);
    void setAnswersTaken(int arg);
    void setChoicesMade(int arg);

public slots:
    void send();
    void recognizeEnterCommands();
    void recognizeSpaceCommands();
    void nextChatHistoryLine();
    void previousChatHistoryLine();

signals:
    void inputStringChanged(QString arg);

protected:
    QThread *backendThread() override;
    void threadedConstructor() override;

private slots:
    bool processCommandSay(QStringList args);
    bool processCommandParty(QStringList args);
    bool processCommandGuild(QStringList args);
    bool processCommandRaid(QStringList args);
    bool processCommandWhisper(QStringList args);
    bool processCommandJoinChannel(QStringList args);
    bool processCommandLeaveChannel(QStringList args);
    bool processCommandChannel(QStringList args);

private slots:
    // The world has let the character in: the lines that waited go, in order.
    void enterWorld();
    // The lines that waited go, in order, up to one for a channel not joined yet, which waits for
    // it with those after it.
    void sendWaitingLines();
    // The bound has passed: the lines that waited for the world come back to the input, and so
    // does each that waited for a channel that was not joined.
    void waitedTooLong();

private:
    // What a line ended in the input has the server do: a chat message, or a channel joined or
    // left. A message for a channel named by its number ("/2 hello") ended before the channels
    // are known names its channel once that has been joined.
    struct OutgoingLine
    {
        enum Kind { Chat, Join, Leave, ChannelNumber };
        Kind kind = Chat;
        int msgType = 0;
        QString text; // the message, or the channel's name
        QString to;
        int channel = 0; // ChannelNumber: the number, from 1
    };

    // The line of an answer that gives a line back (see inputAnswered).
    static constexpr int AnyLine = -1;
    // When the input's line is read: as it is being typed, or as it was when Return was pressed
    // (a line given back that the input had not taken by then went on a later line).
    enum class Moment { Typing, Return };
    // The input's line as the person has it: its text, type and target.
    struct InputLine
    {
        QString text;
        int msgType = 0;
        QString to;
    };
    // An answer the input has not taken yet (see inputAnswered).
    struct Answer
    {
        int number = 0;
        int line = 0;
        QString taken;
        // What it takes off the line as it stood when Return was pressed, when the input had not
        // taken the lines given back before it: they never went on that line.
        QString takenAtReturn;
        QString put;
        int msgType = 0; // WorldChatHandler::Unknown: no switch
        QString to;
        int channelIndex = -1;
        int choices = 0;
    };

    // What the input has, once it has taken every answer on its way to it: what the person typed
    // and chose up to now, whatever the input shows yet.
    InputLine lineInForce(Moment moment) const;
    // Numbers the answer, keeps it until the input has taken it, and sends it.
    void answer(Answer given);
    // An answer on the line in hand: nothing on it changes unless the handlers say so.
    Answer answerOnLine(const QString &taken) const;
    // Runs the commands typed in the line at their blanks, one after the other, as they run when
    // the keys come one at a time: a line that arrives whole (pasted, typed before the chat was
    // there) is taken the same way.
    void recognizeAtBlanks(Moment moment);
    // Runs the command that the text is up to one of its blanks, at the first blank where it is
    // one; whether one ran.
    bool recognizeAtFirstBlank(const QString &text);
    void forgetLookedAt();
    // Runs the first command of the table that has the trigger and matches the whole line.
    bool recognizeCommand(Trigger trigger, const QString &line);
    // The index in the table of the first command that has the trigger and matches the whole
    // line, with what its pattern captured; -1 for none.
    int matchCommand(Trigger trigger, const QString &line, QStringList *args) const;
    // Whether the command's handler took the line.
    bool runCommand(int command, const QStringList &args, const QString &line);
    // The recognised command's switch, in the signals of old and in its answer.
    void switchChatType(int msgType, const QString &to);
    void recoverHistoryLine(const ChatHistoryLine *line);
    // The channel's position in the list of joined channels (any case), 0 when it is not
    // joined or there is no channels handler.
    int joinedChannelPosition(const QString &name) const;
    // The name of the joined channel at that position, from 1; "" when there is none.
    QString joinedChannelName(int position) const;
    // The line goes now, waits (for the world, or behind a line waiting for its channel), or
    // comes back to the input when the world has not let the character in.
    void goOrWait(const OutgoingLine &line);
    // Whether a message for a channel named by a number no joined channel has may wait for its
    // channel: until the world has let the character in and joined its channels, nothing is
    // known of them.
    bool channelsMayCome() const;
    void carryOut(const OutgoingLine &line);
    // The lines as the input takes them back: each with the command that sends it where it was
    // to go, on lines of their own, after what the input holds.
    void giveBack(const QVector<OutgoingLine> &lines);
    QString asTyped(const OutgoingLine &line) const;
    void reportWorldEntry(WorldEntry entry);
    void reportLinesWaiting();
    // Hears each channel joined, to send the lines that wait for one.
    void watchChannels();

    ChatSaver *m_saver = nullptr; // made in the backend's thread, a child of the backend
    // Lines sent so far: the number of the line the input is on.
    int m_linesSent = 0;
    int m_answersGiven = 0;
    QList<Answer> m_answersOnTheirWay;
    // The answer of the command being recognised.
    Answer m_commandAnswer;
    // A blank of the line looked at last up to which the line matched a command that its
    // handler refused.
    struct RefusedCommand
    {
        int blank = 0;
        int command = 0;
        QStringList args;
    };
    // The line last looked at for commands at its blanks, when none was found there.
    QString m_lookedAt;
    QVector<RefusedCommand> m_refused;
    WorldEntry m_worldEntry = WorldEntryUnknown;
    // Lines ended while the world is being entered, or behind a line for a channel not joined
    // yet, in order.
    QVector<OutgoingLine> m_waiting;
    QMetaObject::Connection m_worldEntryWatch;
    QMetaObject::Connection m_channelsWatch;
    // The handler m_channelsWatch hears; only compared.
    const ChatChannelsHandler *m_watchedChannels = nullptr;
    // A child: it moves to the backend's thread with it.
    QTimer m_worldEntryBound;
};
