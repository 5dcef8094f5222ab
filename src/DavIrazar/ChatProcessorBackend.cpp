#include "ChatProcessorBackend.h"

#include "SharedSessionObjects.h"
#include "WorldHandlers/ChatSaver.h"

#include <QRegularExpression>

const ChatProcessorBackend::ChatCommand ChatProcessorBackend::chatCommandTable[8] = {
    {"^/s(?:a|ay)? *$", &ChatProcessorBackend::processCommandSay, 3},
    {"^/p(?:a|ar|art|arty)? *$", &ChatProcessorBackend::processCommandParty, 3},
    {"^/g(?:u|ui|uil|uild)? *$", &ChatProcessorBackend::processCommandGuild, 3},
    {"^/r(?:a|ai|aid)? *$", &ChatProcessorBackend::processCommandRaid, 3},
    {"^/w(?:h|hi|his|hisp|hispe|hisper)? +([^ .]+) *$",
     &ChatProcessorBackend::processCommandWhisper, 3},
    {"^/j(?:o|oi|oin)? +(.+) *$", &ChatProcessorBackend::processCommandJoinChannel, 2},
    {"^/l(?:e|ea|eav|eave)? +(.+) *$", &ChatProcessorBackend::processCommandLeaveChannel, 2},
    {"^/(\\d\\d?) *$", &ChatProcessorBackend::processCommandChannel, 3},
};

namespace {

// The greedy capture of "/join" and "/leave" keeps the blanks typed after the name; the channel
// is the name without them.
QString withoutTrailingBlanks(QString name)
{
    while (name.endsWith(QLatin1Char(' ')))
        name.chop(1);
    return name;
}

} // namespace

ChatProcessorBackend::ChatProcessorBackend(QObject *parent)
    : ChatProcessorTwin(parent)
{
    // Both in the backend's thread: commands that switch the type are recognised as they are
    // typed.
    connect(this, &ChatProcessorBackend::inputStringChanged, this,
            &ChatProcessorBackend::recognizeSpaceCommands);
    constructorBase();
}

ChatProcessorBackend::~ChatProcessorBackend() = default;

QThread *ChatProcessorBackend::backendThread()
{
    return networkThread();
}

void ChatProcessorBackend::threadedConstructor()
{
    m_saver = new ChatSaver(this);
}

void ChatProcessorBackend::setChatHandler(WorldChatHandler *arg)
{
    m_chatHandler = arg;
}

void ChatProcessorBackend::setChannelsHandler(ChatChannelsHandler *arg)
{
    m_channelsHandler = arg;
}

void ChatProcessorBackend::setInputString(const QString &arg)
{
    if (m_inputString == arg)
        return;
    m_inputString = arg;
    emit inputStringChanged(arg);
}

void ChatProcessorBackend::setActiveMsgType(int arg)
{
    m_activeMsgType = arg;
}

void ChatProcessorBackend::setTo(const QString &arg)
{
    m_to = arg;
}

void ChatProcessorBackend::send()
{
    if (!m_inputString.startsWith(QLatin1Char('/'))) {
        if (m_activeMsgType == WorldChatHandler::Channel && joinedChannelPosition(m_to) == 0) {
            // A recalled line of a channel left since, or of one left as it was typed: the
            // server would only refuse it. Where it goes instead is the person's choice.
            emit channelNotJoined(m_to);
        } else {
            // Only queued into the chat thread: the network thread never waits for the chat.
            const WorldChatHandler::Registry::Guard::Access handler(
                WorldChatHandler::Registry::find(m_chatHandler).lock());
            if (handler)
                handler.get()->sendChatMessageLater(m_activeMsgType, m_inputString, m_to);
            if (m_saver)
                m_saver->addLine(m_activeMsgType, m_to, m_inputString);
        }
    } else if (!recognizeCommand(RecognizeOnEnter)) {
        emit commandUnknown();
    }
    emit messageSended();
}

void ChatProcessorBackend::recognizeEnterCommands()
{
    if (m_inputString.startsWith(QLatin1Char('/')) && !recognizeCommand(RecognizeOnEnter))
        emit commandUnknown();
}

void ChatProcessorBackend::recognizeSpaceCommands()
{
    if (m_inputString.startsWith(QLatin1Char('/')) && m_inputString.endsWith(QLatin1Char(' ')))
        recognizeCommand(RecognizeOnSpace);
}

bool ChatProcessorBackend::recognizeCommand(Trigger trigger)
{
    for (const ChatCommand &command : chatCommandTable) {
        if (!(command.flags & trigger))
            continue;
        // Anchored at both ends: the whole line must match, as a final newline must too.
        const QRegularExpression pattern(
            QRegularExpression::anchoredPattern(QString::fromUtf8(command.pattern)));
        const QRegularExpressionMatch match = pattern.match(m_inputString);
        if (!match.hasMatch())
            continue;
        QStringList args = match.capturedTexts();
        args.removeFirst();
        return (this->*command.handler)(args);
    }
    return false;
}

void ChatProcessorBackend::nextChatHistoryLine()
{
    if (m_saver)
        recoverHistoryLine(m_saver->nextLine());
}

void ChatProcessorBackend::previousChatHistoryLine()
{
    if (m_saver)
        recoverHistoryLine(m_saver->previousLine());
}

int ChatProcessorBackend::joinedChannelPosition(const QString &name) const
{
    // A direct read under the channel list's own lock, which is never held across a pause.
    const ChatChannelsHandler::Registry::Guard::Access handler(
        ChatChannelsHandler::Registry::find(m_channelsHandler).lock());
    return handler ? handler.get()->joinedChannelPosition(name) : 0;
}

void ChatProcessorBackend::recoverHistoryLine(const ChatHistoryLine *line)
{
    if (!line)
        return;
    if (line->msgType == WorldChatHandler::Channel) {
        // The input row labels a channel with its number, which the line would otherwise keep
        // from the channel chosen last. A channel left since has none: 0, shown as no number.
        emit commandSwitchChannelIndex(joinedChannelPosition(line->to));
    }
    emit chatHistoryLineRecovered(line->msgType, line->msg, line->to);
}

bool ChatProcessorBackend::processCommandSay(QStringList)
{
    emit commandRecognized(m_inputString);
    emit commandSwitchChatType(WorldChatHandler::Say, QString());
    return true;
}

bool ChatProcessorBackend::processCommandParty(QStringList)
{
    emit commandRecognized(m_inputString);
    emit commandSwitchChatType(WorldChatHandler::Party, QString());
    return true;
}

bool ChatProcessorBackend::processCommandGuild(QStringList)
{
    emit commandRecognized(m_inputString);
    emit commandSwitchChatType(WorldChatHandler::Guild, QString());
    return true;
}

bool ChatProcessorBackend::processCommandRaid(QStringList)
{
    emit commandRecognized(m_inputString);
    emit commandSwitchChatType(WorldChatHandler::Raid, QString());
    return true;
}

bool ChatProcessorBackend::processCommandWhisper(QStringList args)
{
    emit commandRecognized(m_inputString);
    emit commandSwitchChatType(WorldChatHandler::Whisper, args.value(0));
    return true;
}

bool ChatProcessorBackend::processCommandJoinChannel(QStringList args)
{
    emit commandRecognized(m_inputString);
    const QString name = withoutTrailingBlanks(args.value(0));
    const ChatChannelsHandler::Registry::Guard::Access handler(
        ChatChannelsHandler::Registry::find(m_channelsHandler).lock());
    if (handler && !name.isEmpty())
        handler.get()->sendJoinChannelLater(name);
    return true;
}

bool ChatProcessorBackend::processCommandLeaveChannel(QStringList args)
{
    emit commandRecognized(m_inputString);
    const QString name = withoutTrailingBlanks(args.value(0));
    const ChatChannelsHandler::Registry::Guard::Access handler(
        ChatChannelsHandler::Registry::find(m_channelsHandler).lock());
    if (handler && !name.isEmpty())
        handler.get()->sendLeaveChannelLater(name);
    return true;
}

bool ChatProcessorBackend::processCommandChannel(QStringList args)
{
    const int position = args.value(0).toInt();
    QString name;
    {
        // A direct read under the channel list's own lock, which is never held across a pause.
        const ChatChannelsHandler::Registry::Guard::Access handler(
            ChatChannelsHandler::Registry::find(m_channelsHandler).lock());
        if (handler)
            name = handler.get()->joinedChannelNameByIndex(position);
    }
    // A number that names no joined channel is no command: the line stays as typed, and the
    // input in its mode, rather than the next line going where the last one went.
    if (name.isEmpty())
        return false;
    emit commandRecognized(m_inputString);
    emit commandSwitchChatType(WorldChatHandler::Channel, name);
    emit commandSwitchChannelIndex(position);
    return true;
}
