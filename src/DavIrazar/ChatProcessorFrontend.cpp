#include "ChatProcessorFrontend.h"

ChatProcessorFrontend::ChatProcessorFrontend(QObject *parent)
    : ChatProcessorTwin(parent)
{
    // Before anyone else hears the answer: what they change in reply to it reaches the backend
    // after the word that it has been taken, so the backend never reads it through the answer
    // twice.
    connect(this, &ChatProcessorTwin::inputAnswered, this, &ChatProcessorFrontend::setAnswersTaken);
    constructorBase();
}

void ChatProcessorFrontend::setAnswersTaken(int arg)
{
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
    invokeBackend("send");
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
