#include "ChatProcessorBackend.h"

#include "SharedSessionObjects.h"
#include "WorldHandlers/ChatSaver.h"

#include <QRegularExpression>

#include <atomic>
#include <utility>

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

std::atomic<int> s_worldEntryBoundMs{ChatProcessorBackend::WorldEntryBoundMs};

// The table's patterns, compiled once: a line starting with "/" is matched at each blank typed.
// Anchored at both ends: the whole line must match, as a final newline must too.
const QVector<QRegularExpression> &compiledPatterns()
{
    static const QVector<QRegularExpression> patterns = [] {
        QVector<QRegularExpression> compiled;
        for (const ChatProcessorBackend::ChatCommand &command :
             ChatProcessorBackend::chatCommandTable) {
            compiled.append(QRegularExpression(
                QRegularExpression::anchoredPattern(QString::fromUtf8(command.pattern))));
            compiled.last().optimize();
        }
        return compiled;
    }();
    return patterns;
}

int commonPrefixLength(const QString &a, const QString &b)
{
    const int length = qMin(a.size(), b.size());
    int same = 0;
    while (same < length && a.at(same) == b.at(same))
        ++same;
    return same;
}

// No message holds a control character or a line break: one handed on by a frontend that does
// not send a text's lines apart becomes a blank when it ends a line or is a tab, so that the words
// stay apart, and goes otherwise.
QString withoutControlCharacters(const QString &text)
{
    QString clean;
    clean.reserve(text.size());
    for (int i = 0; i < text.size(); ++i) {
        const ushort c = text.at(i).unicode();
        if (c == '\r' && i + 1 < text.size() && text.at(i + 1) == QLatin1Char('\n'))
            continue;
        if ((c >= '\t' && c <= '\r') || c == 0x85 || c == 0x2028 || c == 0x2029)
            clean += QLatin1Char(' ');
        else if (c >= 0x20 && (c < 0x7f || c >= 0xa0))
            clean += text.at(i);
    }
    return clean;
}

// The greedy capture of "/join" and "/leave" keeps the blanks typed after the name; the channel
// is the name without them.
QString withoutTrailingBlanks(QString name)
{
    while (name.endsWith(QLatin1Char(' ')))
        name.chop(1);
    return name;
}

// The first line of a text of several.
QString firstLineOf(const QString &text)
{
    const int end = text.indexOf(ChatProcessorTwin::lineEnd());
    return end < 0 ? text : text.left(end);
}

// "/N" or "/N text": a channel named by its number, and what follows the blank after it (blanks
// after that stay, as typed).
bool isChannelLine(const QString &line, int *channel, QString *text)
{
    static const QRegularExpression pattern(
        QRegularExpression::anchoredPattern(QStringLiteral("/(\\d\\d?)(?: (.*))?")));
    const QRegularExpressionMatch match = pattern.match(line);
    if (!match.hasMatch())
        return false;
    *channel = match.captured(1).toInt();
    *text = match.captured(2);
    return true;
}

} // namespace

ChatProcessorBackend::ChatProcessorBackend(QObject *parent)
    : ChatProcessorTwin(parent)
    , m_worldEntryBound(this)
{
    // Both in the backend's thread: commands that switch the type are recognised as they are
    // typed.
    connect(this, &ChatProcessorBackend::inputStringChanged, this,
            &ChatProcessorBackend::recognizeSpaceCommands);
    m_worldEntryBound.setSingleShot(true);
    connect(&m_worldEntryBound, &QTimer::timeout, this, &ChatProcessorBackend::waitedTooLong);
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
    // Lines waiting for a channel wait for this handler's.
    sendWaitingLines();
}

void ChatProcessorBackend::setWorldEntryBound(int ms)
{
    s_worldEntryBoundMs.store(ms > 0 ? ms : WorldEntryBoundMs);
}

void ChatProcessorBackend::setIngameHandler(WorldIngameHandler *arg)
{
    if (m_ingameHandler == arg)
        return;
    m_ingameHandler = arg;
    disconnect(m_worldEntryWatch);
    m_worldEntryBound.stop();
    // The stay the lines waited for has ended (the person left it, or its connection broke):
    // they never go to another character, and the person hears that they did not go. That comes
    // before the word that no line waits, which lets a leaving chat go.
    if (!m_waiting.isEmpty()) {
        emit linesNotSent(m_waiting.size());
        m_waiting.clear();
        reportLinesWaiting();
    }
    const WorldIngameHandler::Registry::Guard::Access handler(
        WorldIngameHandler::Registry::find(arg).lock());
    if (!handler) {
        reportWorldEntry(WorldEntryUnknown);
    } else if (handler.get()->isInWorld()) {
        reportWorldEntry(WorldEntered);
    } else {
        // The handler lives in this thread: its word comes straight here, after the session has
        // had the channels handler started.
        m_worldEntryWatch = connect(handler.get(), &WorldIngameHandlerNotifier::loginSuccessfull,
                                    this, &ChatProcessorBackend::enterWorld);
        m_worldEntryBound.start(s_worldEntryBoundMs.load());
        reportWorldEntry(WorldEntering);
    }
}

void ChatProcessorBackend::enterWorld()
{
    m_worldEntryBound.stop();
    reportWorldEntry(WorldEntered);
    sendWaitingLines();
    // The channels are joined once the world has let the character in: a line for one gets the
    // bound's time again to see it come.
    if (!m_waiting.isEmpty())
        m_worldEntryBound.start(s_worldEntryBoundMs.load());
}

void ChatProcessorBackend::sendWaitingLines()
{
    if (m_worldEntry != WorldEntered || m_waiting.isEmpty())
        return;
    // Before looking: a channel joined meanwhile is then heard of.
    watchChannels();
    const int waiting = m_waiting.size();
    while (!m_waiting.isEmpty()) {
        OutgoingLine &line = m_waiting.first();
        if (line.kind == OutgoingLine::ChannelNumber) {
            const QString name = joinedChannelName(line.channel);
            if (name.isEmpty())
                break;
            line.kind = OutgoingLine::Chat;
            line.to = name;
        }
        carryOut(m_waiting.takeFirst());
    }
    if (m_waiting.isEmpty()) {
        m_worldEntryBound.stop();
        disconnect(m_channelsWatch);
        m_watchedChannels = nullptr;
    }
    if (m_waiting.size() != waiting)
        reportLinesWaiting();
}

void ChatProcessorBackend::watchChannels()
{
    const ChatChannelsHandler::Registry::Guard::Access handler(
        ChatChannelsHandler::Registry::find(m_channelsHandler).lock());
    if (handler.get() == m_watchedChannels)
        return;
    disconnect(m_channelsWatch);
    m_watchedChannels = handler.get();
    if (handler) {
        m_channelsWatch = connect(handler.get(), &ChatChannelsHandlerNotifier::joinedChannel, this,
                                  &ChatProcessorBackend::sendWaitingLines);
    }
}

void ChatProcessorBackend::waitedTooLong()
{
    // Whatever becomes of the lines is said before the word that no line waits.
    if (m_worldEntry == WorldEntering) {
        if (!m_waiting.isEmpty()) {
            giveBack(std::exchange(m_waiting, {}));
            reportLinesWaiting();
        }
        reportWorldEntry(WorldNotEntered);
        return;
    }
    if (m_worldEntry != WorldEntered || m_waiting.isEmpty())
        return;
    // The channels the world joins have come: a number none of them has never will.
    QVector<OutgoingLine> back;
    for (OutgoingLine &line : std::exchange(m_waiting, {})) {
        if (line.kind == OutgoingLine::ChannelNumber) {
            line.to = joinedChannelName(line.channel);
            if (line.to.isEmpty()) {
                back.append(line);
                continue;
            }
            line.kind = OutgoingLine::Chat;
        }
        carryOut(line);
    }
    disconnect(m_channelsWatch);
    m_watchedChannels = nullptr;
    if (!back.isEmpty()) {
        giveBack(back);
        emit channelNotJoined(QString::number(back.first().channel));
    }
    reportLinesWaiting();
}

void ChatProcessorBackend::reportWorldEntry(WorldEntry entry)
{
    m_worldEntry = entry;
    emit worldEntryReported(entry);
}

void ChatProcessorBackend::reportLinesWaiting()
{
    emit linesWaitingReported(m_waiting.size());
}

void ChatProcessorBackend::goOrWait(const OutgoingLine &line)
{
    switch (m_worldEntry) {
    case WorldEntering:
        m_waiting.append(line);
        reportLinesWaiting();
        return;
    case WorldNotEntered:
        giveBack({line});
        reportWorldEntry(WorldNotEntered);
        return;
    case WorldEntryUnknown:
    case WorldEntered:
        break;
    }
    // In order: behind a line that waits for its channel.
    if (!m_waiting.isEmpty()) {
        m_waiting.append(line);
        reportLinesWaiting();
        sendWaitingLines();
        return;
    }
    carryOut(line);
}

bool ChatProcessorBackend::channelsMayCome() const
{
    return m_worldEntry == WorldEntering || m_worldEntry == WorldNotEntered || !m_waiting.isEmpty();
}

void ChatProcessorBackend::carryOut(const OutgoingLine &line)
{
    // Remembered as it goes (whether the chat handler then takes it or not): a line that waited
    // is remembered in its turn, with the channel it went to.
    if (line.kind == OutgoingLine::Chat && m_saver)
        m_saver->addLine(line.msgType, line.to, line.text);
    // Only queued into the chat thread: the network thread never waits for the chat.
    if (line.kind == OutgoingLine::Chat) {
        const WorldChatHandler::Registry::Guard::Access handler(
            WorldChatHandler::Registry::find(m_chatHandler).lock());
        if (handler)
            handler.get()->sendChatMessageLater(line.msgType, line.text, line.to);
        return;
    }
    const ChatChannelsHandler::Registry::Guard::Access handler(
        ChatChannelsHandler::Registry::find(m_channelsHandler).lock());
    if (!handler || line.kind == OutgoingLine::ChannelNumber)
        return;
    if (line.kind == OutgoingLine::Join)
        handler.get()->sendJoinChannelLater(line.text);
    else
        handler.get()->sendLeaveChannelLater(line.text);
}

QString ChatProcessorBackend::asTyped(const OutgoingLine &line) const
{
    switch (line.kind) {
    case OutgoingLine::Join:
        return QStringLiteral("/join ") + line.text;
    case OutgoingLine::Leave:
        return QStringLiteral("/leave ") + line.text;
    case OutgoingLine::ChannelNumber:
        return QLatin1Char('/') + QString::number(line.channel) + QLatin1Char(' ') + line.text;
    case OutgoingLine::Chat:
        break;
    }
    switch (line.msgType) {
    case WorldChatHandler::Say:
        return QStringLiteral("/s ") + line.text;
    case WorldChatHandler::Party:
        return QStringLiteral("/p ") + line.text;
    case WorldChatHandler::Guild:
        return QStringLiteral("/g ") + line.text;
    case WorldChatHandler::Raid:
        return QStringLiteral("/r ") + line.text;
    case WorldChatHandler::Whisper:
        return QStringLiteral("/w ") + line.to + QLatin1Char(' ') + line.text;
    case WorldChatHandler::Channel: {
        const int position = joinedChannelPosition(line.to);
        if (position > 0)
            return QLatin1Char('/') + QString::number(position) + QLatin1Char(' ') + line.text;
        break;
    }
    default:
        break;
    }
    return line.text;
}

void ChatProcessorBackend::giveBack(const QVector<OutgoingLine> &lines)
{
    Answer given = answerOnLine(QString());
    given.line = AnyLine;
    QStringList texts;
    for (const OutgoingLine &line : lines)
        texts.append(asTyped(line));
    given.put = texts.join(lineEnd());
    answer(given);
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

void ChatProcessorBackend::setChoicesMade(int arg)
{
    m_choicesMade = arg;
}

void ChatProcessorBackend::setAnswersTaken(int arg)
{
    m_answersTaken = arg;
    while (!m_answersOnTheirWay.isEmpty() && m_answersOnTheirWay.first().number <= arg)
        m_answersOnTheirWay.removeFirst();
}

ChatProcessorBackend::InputLine ChatProcessorBackend::lineInForce(Moment moment) const
{
    // The input sends every change of its line here as it makes it, in order, and takes the
    // answers in the order they were given, each in one step; the line it will show once it has
    // taken those on their way is what was typed, with every command typed in it done.
    InputLine line{m_inputString, m_activeMsgType, m_to};
    for (const Answer &answer : m_answersOnTheirWay) {
        if (answer.line == AnyLine) {
            // Lines given back go after what the input holds, or into its line being typed when
            // that is empty, as the input takes them: a line already ended never had them.
            if (moment == Moment::Typing && line.text.isEmpty())
                line.text = firstLineOf(answer.put);
        } else if (answer.line == m_linesSent) {
            // An answer on a line since sent changes only the type that lines go as.
            const QString &taken = moment == Moment::Typing ? answer.taken : answer.takenAtReturn;
            if (line.text.startsWith(taken))
                line.text = answer.put + line.text.mid(taken.size());
        }
        // A type or target the person chose after the answer was given stays.
        if (answer.msgType != WorldChatHandler::Unknown && answer.choices == m_choicesMade) {
            line.msgType = answer.msgType;
            line.to = answer.to;
        }
    }
    return line;
}

void ChatProcessorBackend::answer(Answer given)
{
    given.number = ++m_answersGiven;
    m_answersOnTheirWay.append(given);
    emit inputAnswered(given.number, given.line, given.taken, given.put, given.msgType, given.to,
                       given.channelIndex, given.choices);
}

ChatProcessorBackend::Answer ChatProcessorBackend::answerOnLine(const QString &taken) const
{
    Answer answer;
    answer.line = m_linesSent;
    answer.taken = taken;
    answer.takenAtReturn = taken;
    answer.msgType = WorldChatHandler::Unknown;
    answer.choices = m_choicesMade;
    return answer;
}

void ChatProcessorBackend::send()
{
    // The line as it was when Return was pressed: the input may not have taken the answers to
    // what was typed before it yet, and has started the next line already. Its commands are done
    // at their blanks first, as the keys would have done them one at a time, whether or not the
    // line came that way.
    recognizeAtBlanks(Moment::Return);
    const InputLine line = lineInForce(Moment::Return);
    // A line that cannot go comes back to the input, on a line of its own after what it holds
    // then; then the input hears why. The lines ended meanwhile go on their own.
    Answer giveBack = answerOnLine(QString());
    giveBack.line = AnyLine;
    giveBack.put = line.text;
    if (!line.text.startsWith(QLatin1Char('/'))) {
        if (line.msgType == WorldChatHandler::Channel && joinedChannelPosition(line.to) == 0) {
            // A recalled line of a channel left since, or of one left as it was typed: the
            // server would only refuse it. Where it goes instead is the person's choice.
            giveBack.msgType = WorldChatHandler::Say;
            giveBack.channelIndex = 0;
            answer(giveBack);
            emit channelNotJoined(line.to);
        } else {
            const QString text = withoutControlCharacters(line.text);
            const OutgoingLine message{OutgoingLine::Chat, line.msgType, text, line.to};
            // An empty line goes on to the chat handler, which refuses it: nothing to wait for.
            if (text.isEmpty())
                carryOut(message);
            else
                goOrWait(message);
        }
    } else if (!recognizeCommand(RecognizeOnEnter, line.text)) {
        int channel = 0;
        QString text;
        if (isChannelLine(line.text, &channel, &text))
            text = withoutControlCharacters(text);
        if (!text.isEmpty() && channelsMayCome()) {
            // A channel named by its number before the world has joined any: the line goes to
            // it once it has been joined, with the lines ended before and after it in order.
            goOrWait(
                {OutgoingLine::ChannelNumber, WorldChatHandler::Channel, text, QString(), channel});
        } else {
            // The person sees why nothing went, and can mend the line.
            answer(giveBack);
            emit commandUnknown(line.text);
        }
    }
    ++m_linesSent;
    emit messageSended();
}

void ChatProcessorBackend::recognizeEnterCommands()
{
    const QString text = lineInForce(Moment::Typing).text;
    if (text.startsWith(QLatin1Char('/')) && !recognizeCommand(RecognizeOnEnter, text))
        emit commandUnknown(text);
}

void ChatProcessorBackend::recognizeSpaceCommands()
{
    // A command typed after another whose answer is still on its way is known as the person
    // typed it, not as the input shows it yet.
    recognizeAtBlanks(Moment::Typing);
}

void ChatProcessorBackend::recognizeAtBlanks(Moment moment)
{
    // Each command done takes itself off the line, which then starts with what followed it.
    for (;;) {
        // Only the line being typed: lines given back on their way may follow it.
        const QString text = firstLineOf(lineInForce(moment).text);
        if (!text.startsWith(QLatin1Char('/')) || !recognizeAtFirstBlank(text))
            return;
    }
}

bool ChatProcessorBackend::recognizeAtFirstBlank(const QString &text)
{
    // Up to each blank in turn, as the line stood when that blank was typed: a blank after the
    // one that ends a command stays on the line, as it does when typed. What the line shares with
    // the one looked at last was found then to be no command at its blanks: a key costs only the
    // blanks it brings, however long the line. A command whose handler refused it is asked again,
    // since its answer may change (a channel joined since).
    const int known = commonPrefixLength(text, m_lookedAt);
    QVector<RefusedCommand> refused;
    for (const RefusedCommand &earlier : qAsConst(m_refused)) {
        if (earlier.blank >= known)
            break;
        if (runCommand(earlier.command, earlier.args, text.left(earlier.blank + 1))) {
            forgetLookedAt();
            return true;
        }
        refused.append(earlier);
    }
    for (int blank = text.indexOf(QLatin1Char(' '), known); blank >= 0;
         blank = text.indexOf(QLatin1Char(' '), blank + 1)) {
        const QString line = text.left(blank + 1);
        QStringList args;
        const int command = matchCommand(RecognizeOnSpace, line, &args);
        if (command < 0)
            continue;
        if (runCommand(command, args, line)) {
            forgetLookedAt();
            return true;
        }
        refused.append({blank, command, args});
    }
    m_lookedAt = text;
    m_refused = refused;
    return false;
}

void ChatProcessorBackend::forgetLookedAt()
{
    m_lookedAt.clear();
    m_refused.clear();
}

bool ChatProcessorBackend::recognizeCommand(Trigger trigger, const QString &line)
{
    QStringList args;
    const int command = matchCommand(trigger, line, &args);
    return command >= 0 && runCommand(command, args, line);
}

int ChatProcessorBackend::matchCommand(Trigger trigger, const QString &line,
                                       QStringList *args) const
{
    const QVector<QRegularExpression> &patterns = compiledPatterns();
    for (int command = 0; command < patterns.size(); ++command) {
        if (!(chatCommandTable[command].flags & trigger))
            continue;
        const QRegularExpressionMatch match = patterns.at(command).match(line);
        if (!match.hasMatch())
            continue;
        *args = match.capturedTexts();
        args->removeFirst();
        return command;
    }
    return -1;
}

bool ChatProcessorBackend::runCommand(int command, const QStringList &args, const QString &line)
{
    m_commandAnswer = answerOnLine(line);
    if (!(this->*chatCommandTable[command].handler)(args))
        return false;
    answer(m_commandAnswer);
    return true;
}

void ChatProcessorBackend::switchChatType(int msgType, const QString &to)
{
    emit commandSwitchChatType(msgType, to);
    m_commandAnswer.msgType = msgType;
    // As the input row shows a name.
    m_commandAnswer.to = to.left(1).toUpper() + to.mid(1);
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

QString ChatProcessorBackend::joinedChannelName(int position) const
{
    // A direct read under the channel list's own lock, which is never held across a pause.
    const ChatChannelsHandler::Registry::Guard::Access handler(
        ChatChannelsHandler::Registry::find(m_channelsHandler).lock());
    return handler ? handler.get()->joinedChannelNameByIndex(position) : QString();
}

void ChatProcessorBackend::recoverHistoryLine(const ChatHistoryLine *line)
{
    if (!line)
        return;
    // The recalled line takes the place of the whole line as the person has it now; keys typed
    // after the arrow follow it.
    Answer recalled = answerOnLine(lineInForce(Moment::Typing).text);
    recalled.takenAtReturn = lineInForce(Moment::Return).text;
    recalled.put = line->msg;
    recalled.msgType = line->msgType;
    recalled.to = line->to;
    if (line->msgType == WorldChatHandler::Channel) {
        // The input row labels a channel with its number, which the line would otherwise keep
        // from the channel chosen last. A channel left since has none: 0, shown as no number.
        recalled.channelIndex = joinedChannelPosition(line->to);
        emit commandSwitchChannelIndex(recalled.channelIndex);
    }
    emit chatHistoryLineRecovered(line->msgType, line->msg, line->to);
    answer(recalled);
}

bool ChatProcessorBackend::processCommandSay(QStringList)
{
    emit commandRecognized(m_commandAnswer.taken);
    switchChatType(WorldChatHandler::Say, QString());
    return true;
}

bool ChatProcessorBackend::processCommandParty(QStringList)
{
    emit commandRecognized(m_commandAnswer.taken);
    switchChatType(WorldChatHandler::Party, QString());
    return true;
}

bool ChatProcessorBackend::processCommandGuild(QStringList)
{
    emit commandRecognized(m_commandAnswer.taken);
    switchChatType(WorldChatHandler::Guild, QString());
    return true;
}

bool ChatProcessorBackend::processCommandRaid(QStringList)
{
    emit commandRecognized(m_commandAnswer.taken);
    switchChatType(WorldChatHandler::Raid, QString());
    return true;
}

bool ChatProcessorBackend::processCommandWhisper(QStringList args)
{
    emit commandRecognized(m_commandAnswer.taken);
    switchChatType(WorldChatHandler::Whisper, args.value(0));
    return true;
}

bool ChatProcessorBackend::processCommandJoinChannel(QStringList args)
{
    emit commandRecognized(m_commandAnswer.taken);
    const QString name = withoutTrailingBlanks(args.value(0));
    if (!name.isEmpty())
        goOrWait({OutgoingLine::Join, 0, name, QString()});
    return true;
}

bool ChatProcessorBackend::processCommandLeaveChannel(QStringList args)
{
    emit commandRecognized(m_commandAnswer.taken);
    const QString name = withoutTrailingBlanks(args.value(0));
    if (!name.isEmpty())
        goOrWait({OutgoingLine::Leave, 0, name, QString()});
    return true;
}

bool ChatProcessorBackend::processCommandChannel(QStringList args)
{
    const int position = args.value(0).toInt();
    const QString name = joinedChannelName(position);
    // A number that names no joined channel is no command: the line stays as typed, and the
    // input in its mode, rather than the next line going where the last one went.
    if (name.isEmpty())
        return false;
    emit commandRecognized(m_commandAnswer.taken);
    switchChatType(WorldChatHandler::Channel, name);
    emit commandSwitchChannelIndex(position);
    m_commandAnswer.channelIndex = position;
    return true;
}
