#pragma once

#include "ChatProcessorTwin.h"

// The chat form's face of the chat input processor: its input properties are pushed to the backend
// as they change, and the three calls below reach the backend after them.
class ChatProcessorFrontend : public ChatProcessorTwin
{
    Q_OBJECT
    Q_PROPERTY(WorldChatHandler *chatHandler READ chatHandler WRITE setChatHandler NOTIFY
                   chatHandlerChanged)
    Q_PROPERTY(ChatChannelsHandler *channelsHandler READ channelsHandler WRITE setChannelsHandler
                   NOTIFY channelsHandlerChanged)
    // The stay's in-game handler: lines ended before its world has let the character in wait
    // for it.
    Q_PROPERTY(WorldIngameHandler *ingameHandler READ ingameHandler WRITE setIngameHandler NOTIFY
                   ingameHandlerChanged)
    Q_PROPERTY(QString inputString READ inputString WRITE setInputString NOTIFY inputStringChanged)
    Q_PROPERTY(
        int activeMsgType READ activeMsgType WRITE setActiveMsgType NOTIFY activeMsgTypeChanged)
    Q_PROPERTY(QString to READ to WRITE setTo NOTIFY toChanged)
    // The answers this input has taken, each as it came (see inputAnswered).
    Q_PROPERTY(int answersTaken READ answersTaken WRITE setAnswersTaken NOTIFY answersTakenChanged)
    // The types and targets the person chose in the input (a name clicked), as counted by
    // noteChoice(): each wins over the answers to what was typed before it.
    Q_PROPERTY(int choicesMade READ choicesMade WRITE setChoicesMade NOTIFY choicesMadeChanged)
    // The lines sent so far with sendLater(): the number of the line being typed.
    Q_PROPERTY(int linesSent READ linesSent NOTIFY linesSentChanged)
    // Whether a line sent with sendLater() is still to be dealt with, or waits (for the world, or
    // for a channel): what becomes of it is still to be heard.
    Q_PROPERTY(bool holdsLines READ holdsLines NOTIFY holdsLinesChanged)
public:
    static constexpr char twinNameText[] = "ChatProcessor";

    explicit ChatProcessorFrontend(QObject *parent = nullptr);

    Kind twinKind() const override { return KindFrontend; }
    const QMetaObject *twinBaseMetaObject() override
    {
        return &ChatProcessorTwin::staticMetaObject;
    }
    QString twinName() override { return QLatin1String(twinNameText); }
    void twinFamilyMember() override { }

    void setChatHandler(WorldChatHandler *arg);
    void setChannelsHandler(ChatChannelsHandler *arg);
    void setIngameHandler(WorldIngameHandler *arg);
    void setInputString(const QString &arg);
    void setActiveMsgType(int arg);
    void setTo(const QString &arg);
    // Taken as each answer arrives; only ever grows.
    void setAnswersTaken(int arg);
    // Only ever grows.
    void setChoicesMade(int arg);
    int linesSent() const { return m_linesSent; }
    bool holdsLines() const { return m_linesHandedOver > m_linesDealt || m_linesWaiting > 0; }
    // Before the input switches to the type and target the person chose.
    Q_INVOKABLE void noteChoice();

    // Queued behind the property changes already pushed, so the backend sees the latest line;
    // what changes after it is the next line's.
    Q_INVOKABLE void sendLater();
    Q_INVOKABLE void nextChatHistoryLineLater();
    Q_INVOKABLE void previousChatHistoryLineLater();

signals:
    TWIN_WRITE void channelsHandlerChanged(ChatChannelsHandler *arg);
    TWIN_WRITE void chatHandlerChanged(WorldChatHandler *arg);
    TWIN_WRITE void ingameHandlerChanged(WorldIngameHandler *arg);
    TWIN_WRITE void inputStringChanged(QString arg);
    TWIN_WRITE void toChanged(QString arg);
    TWIN_WRITE void activeMsgTypeChanged(int arg);
    TWIN_WRITE void answersTakenChanged(int arg);
    TWIN_WRITE void choicesMadeChanged(int arg);
    void linesSentChanged(int arg);
    void holdsLinesChanged(bool holds);
    // An answer for the input to take now (see inputAnswered), the backend told already that it
    // has been: the input listens to this, not to inputAnswered, so that what it changes in reply
    // reaches the backend after that word. (QML hears a signal before any C++ connection, so
    // the order of connections could not ensure this.)
    void answerTaken(int line, QString taken, QString put, int msgType, QString to,
                     int channelIndex, int choices);

private:
    void takeAnswer(int answer, int line, const QString &taken, const QString &put, int msgType,
                    const QString &to, int channelIndex, int choices);
    // Runs the change, and says when whether lines are held has changed.
    template<class Change>
    void changeHeldLines(Change change);

    int m_linesSent = 0;
    // Lines the backend has been given, and those it has dealt with.
    int m_linesHandedOver = 0;
    int m_linesDealt = 0;
    int m_linesWaiting = 0;
};
