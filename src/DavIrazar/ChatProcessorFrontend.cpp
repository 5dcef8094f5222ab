/*
 * Holds the frontend half of the chat input processor. Each property setter stores a value and
 * emits its change signal only when the value differs, and the two answer counters only ever rise.
 * sendLater, the backend's messageSended and its waiting-line reports feed three counters from
 * which holdsLines is derived. Each change to those counters goes through changeHeldLines, so
 * holdsLinesChanged fires only when the derived flag flips. A backend answer is first recorded in
 * answersTaken and only then re-emitted as answerTaken.
 */
#include "ChatProcessorFrontend.h"

ChatProcessorFrontend::ChatProcessorFrontend(QObject *parent)
    : ChatProcessorTwin(parent)
{
    // Answers reach the input only through takeAnswer, which records each one before passing it
    // on.
    connect(this, &ChatProcessorTwin::inputAnswered, this, &ChatProcessorFrontend::takeAnswer);
    // Each send the backend has dealt with raises m_linesDealt; once that count catches up with
    // m_linesHandedOver and no line waits, holdsLines turns false.
    connect(this, &ChatProcessorTwin::messageSended, this,
            [this] { changeHeldLines([this] { ++m_linesDealt; }); });
    connect(this, &ChatProcessorTwin::linesWaitingReported, this,
            [this](int lines) { changeHeldLines([this, lines] { m_linesWaiting = lines; }); });
    constructorBase();
}

template<class Change>
void ChatProcessorFrontend::changeHeldLines(Change change)
{
    // Example: with 1 handed over, 0 dealt and 0 waiting, held is true; a messageSended makes
    // dealt 1, so holdsLines() is false and holdsLinesChanged(false) is emitted. A change that
    // keeps the flag emits nothing.
    const bool held = holdsLines();
    change();
    if (holdsLines() != held)
        emit holdsLinesChanged(!held);
}

void ChatProcessorFrontend::takeAnswer(int answer, int line, const QString &taken,
                                       const QString &put, int msgType, const QString &to,
                                       int channelIndex, int choices)
{
    // The word that it has been taken goes first: the backend then never reads what the input
    // changes in reply through the answer a second time.
    setAnswersTaken(answer);
    emit answerTaken(line, taken, put, msgType, to, channelIndex, choices);
}

void ChatProcessorFrontend::setAnswersTaken(int arg)
{
    // A stale or repeated answer number is ignored, so the count never goes back.
    if (arg <= m_answersTaken)
        return;
    m_answersTaken = arg;
    emit answersTakenChanged(arg);
}

void ChatProcessorFrontend::setChoicesMade(int arg)
{
    if (arg <= m_choicesMade)
        return;
    m_choicesMade = arg;
    emit choicesMadeChanged(arg);
}

void ChatProcessorFrontend::noteChoice()
{
    setChoicesMade(m_choicesMade + 1);
}

void ChatProcessorFrontend::setChatHandler(WorldChatHandler *arg)
{
    if (m_chatHandler == arg)
        return;
    m_chatHandler = arg;
    emit chatHandlerChanged(arg);
}

void ChatProcessorFrontend::setChannelsHandler(ChatChannelsHandler *arg)
{
    if (m_channelsHandler == arg)
        return;
    m_channelsHandler = arg;
    emit channelsHandlerChanged(arg);
}

void ChatProcessorFrontend::setIngameHandler(WorldIngameHandler *arg)
{
    if (m_ingameHandler == arg)
        return;
    m_ingameHandler = arg;
    emit ingameHandlerChanged(arg);
}

void ChatProcessorFrontend::setInputString(const QString &arg)
{
    if (m_inputString == arg)
        return;
    m_inputString = arg;
    emit inputStringChanged(arg);
}

void ChatProcessorFrontend::setActiveMsgType(int arg)
{
    if (m_activeMsgType == arg)
        return;
    m_activeMsgType = arg;
    emit activeMsgTypeChanged(arg);
}

void ChatProcessorFrontend::setTo(const QString &arg)
{
    if (m_to == arg)
        return;
    m_to = arg;
    emit toChanged(arg);
}

void ChatProcessorFrontend::sendLater()
{
    const bool handedOver = invokeBackend("send");
    // Only a call that invokeBackend reports as handed over counts; otherwise 0 is added and no
    // line is held, while linesSent below still rises.
    changeHeldLines([this, handedOver] { m_linesHandedOver += handedOver ? 1 : 0; });
    ++m_linesSent;
    emit linesSentChanged(m_linesSent);
}

void ChatProcessorFrontend::nextChatHistoryLineLater()
{
    invokeBackend("nextChatHistoryLine");
}

void ChatProcessorFrontend::previousChatHistoryLineLater()
{
    invokeBackend("previousChatHistoryLine");
}
