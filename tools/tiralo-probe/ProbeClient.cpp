/*
 * Drives one game session from the console the way the user interface does. start() fills in the
 * sign-in and starts the game session. As the realm and world sessions announce their handlers,
 * notifiers are attached whose signals print event lines and choose the realm and the character.
 * Once in the world, it waits for the channels to settle, types each input line into the chat
 * processor one character at a time, waits for the processor's answers, and then stays for the
 * asked seconds. Failures and stops pass through fail() and requestStop() into finish(), which
 * keeps the first exit code recorded in m_exitCode.
 */
#include "ProbeClient.h"

#include "AccountText.h"
#include "ChatChannelsHandler.h"
#include "ChatChannelsHandlerNotifier.h"
#include "RealmAuthHandler.h"
#include "RealmAuthHandlerNotifier.h"
#include "RealmAuthPackets.h"
#include "RealmRealmlistHandler.h"
#include "RealmRealmlistHandlerNotifierModel.h"
#include "RealmSessionBackend.h"
#include "WorldAuthHandler.h"
#include "WorldAuthHandlerNotifier.h"
#include "WorldCharListHandler.h"
#include "WorldCharListHandlerNotifier.h"
#include "WorldChatHandler.h"
#include "WorldChatHandlerNotifier.h"
#include "WorldIngameHandler.h"
#include "WorldIngameHandlerNotifier.h"
#include "WorldSessionBackend.h"

#include <QMetaEnum>

namespace {

// Longest wait after entering the world before typing starts, even if no channel notice has come.
constexpr int kSettleMs = 2000;
// Quiet time needed after the last channel notice before the channels count as settled.
constexpr int kQuietAfterNoticeMs = 200;
// How long a typed blank waits for the processor's answer before it is taken as plain text.
constexpr int kSpaceAnswerMs = 200;
// How long Enter waits for the sent answer before typing moves to the next line anyway.
constexpr int kSendAnswerMs = 2000;
// Bound on how long requestStop() waits for the game session to end before finishing regardless.
constexpr int kStopWaitMs = 10000;

// Looks the value up in the chat handler's meta-enum; a value with no key, such as 999, prints as
// "999".
QString msgTypeName(int msgType)
{
    const char *key = QMetaEnum::fromType<WorldChatHandler::MsgType>().valueToKey(msgType);
    return key ? QString::fromLatin1(key) : QString::number(msgType);
}

// An empty sender prints as "-" so that the event line keeps the same number of fields.
QString senderText(const QString &name)
{
    return name.isEmpty() ? QStringLiteral("-") : ProbeClient::oneLine(name);
}

} // namespace

ProbeClient::ProbeClient(const ProbeOptions &options, Printer print, QObject *parent)
    : QObject(parent)
    , m_options(options)
{
    // "session: ended" is the last line: whatever the notifiers still relay after it goes unsaid.
    m_print = [this, print = std::move(print)](const QString &line) {
        if (!m_finished)
            print(line);
    };
    // The game session works through these two sessions, so they are set before start() runs it.
    m_game.setRealmsession(&m_realm);
    m_game.setWorldsession(&m_world);

    connect(&m_realm, &SessionTwin::handlersChanged, this, &ProbeClient::onRealmHandlersChanged);
    connect(&m_world, &SessionTwin::handlersChanged, this, &ProbeClient::onWorldHandlersChanged);
    connect(&m_game, &SessionTwin::sessionActivated, this, [this] { m_gameActive = true; });
    connect(&m_game, &SessionTwin::sessionDeactivated, this,
            &ProbeClient::onGameSessionDeactivated);
    // Each session's own, so the line can say which server it was.
    connect(&m_realm, &SessionTwin::connectionBroken, this, [this] {
        // fail() keeps only the first code, so a break that follows a sign-in refusal still exits
        // with the refusal's code.
        fail(ExitConnection, QStringLiteral("connection to the realm server refused or broken"));
    });
    connect(&m_world, &SessionTwin::connectionBroken, this, [this] {
        fail(ExitConnection, QStringLiteral("connection to the world server refused or broken"));
    });
    // The realm session's errors say why no connection came: the realm list names no host. The
    // game session's relay prints them.
    connect(&m_realm, &SessionTwin::error, this, [this] { fail(ExitConnection); });
    connect(&m_game, &SessionTwin::error, this,
            [this](const QString &text) { m_print(QStringLiteral("error: ") + oneLine(text)); });
    // The world session's errors end its sign-in: the server's answers cannot be read. The game
    // session's relay prints them.
    connect(&m_world, &SessionTwin::error, this, [this] { fail(ExitWorldAuth); });

    // What the chat form does with the processor's answers.
    connect(&m_chat, &ChatProcessorTwin::commandRecognized, this, [this] { clearInput(); });
    connect(&m_chat, &ChatProcessorTwin::commandSwitchChatType, this,
            [this](int msgType, const QString &to) {
                m_chat.setActiveMsgType(msgType);
                m_chat.setTo(to);
                clearInput();
                // The blank was the end of a command and the answer has come, so the fallback
                // timer is cancelled and typing resumes from the event loop rather than from
                // inside this slot.
                if (m_waiting == Waiting::SpaceAnswer) {
                    m_typingTimer.stop();
                    m_waiting = Waiting::Nothing;
                    typeNextLater();
                }
            });
    connect(&m_chat, &ChatProcessorTwin::commandUnknown, this, [this] {
        // m_line indexes the option inputs; value() gives an empty text if it is out of range.
        m_print(QStringLiteral("command: unknown ") + oneLine(m_options.inputs.value(m_line)));
    });
    connect(&m_chat, &ChatProcessorTwin::messageSended, this, [this] {
        clearInput();
        // Enter was answered: stop the 2 s fallback and start the next line at its first
        // character.
        if (m_waiting == Waiting::Sent) {
            m_typingTimer.stop();
            m_waiting = Waiting::Nothing;
            ++m_line;
            m_position = 0;
            typeNextLater();
        }
    });

    m_timeout.setSingleShot(true);
    connect(&m_timeout, &QTimer::timeout, this, [this] {
        // Only matters before the world is reached; onInWorld() also stops this timer.
        if (!m_inWorld)
            fail(ExitTimeout, QStringLiteral("timed out before reaching the world"));
    });
    m_stay.setSingleShot(true);
    // The stay's end is a stop, not a failure, so the run ends with status 0.
    connect(&m_stay, &QTimer::timeout, this, &ProbeClient::requestStop);
    // Polls every 50 ms while settling in the world; checkChannelsSettled() stops it.
    m_settle.setInterval(50);
    connect(&m_settle, &QTimer::timeout, this, &ProbeClient::checkChannelsSettled);
    m_typingTimer.setSingleShot(true);
    connect(&m_typingTimer, &QTimer::timeout, this, &ProbeClient::onTypingTimer);
}

ProbeClient::~ProbeClient() = default;

// Example: "a\r\nb" followed by ESC gives "a\\nb?": CR LF becomes one "\n" marker, a lone CR or LF
// becomes one as well, and each other control character becomes "?".
QString ProbeClient::oneLine(const QString &text)
{
    QString out;
    out.reserve(text.size());
    for (int i = 0; i < text.size(); ++i) {
        const QChar c = text.at(i);
        if (c == QLatin1Char('\r')) {
            if (i + 1 < text.size() && text.at(i + 1) == QLatin1Char('\n'))
                ++i;
            out += QLatin1String("\\n");
        } else if (c == QLatin1Char('\n')) {
            out += QLatin1String("\\n");
        } else if (c.unicode() < 0x20 || (c.unicode() >= 0x7f && c.unicode() < 0xa0)) {
            // C0, DEL and C1: a single-character CSI (U+009B) steers a terminal as ESC [ does.
            // A server must not be able to steer the terminal or forge an event line.
            out += QLatin1Char('?');
        } else {
            out += c;
        }
    }
    return out;
}

void ProbeClient::start()
{
    // The length is measured on the wire form of the account, the form that goes into the
    // challenge.
    if (AccountText::toWire(m_options.account).size() > RealmAuthPackets::kMaxAccountLength) {
        // The challenge cannot carry it: refused here, with the realm sign-in's own code, before
        // anything starts. A run would end at once, and its end can overtake the refusal's way
        // to a notifier that attaches only when the run's handlers are announced.
        m_print(QStringLiteral("realm-auth: failed 1"));
        m_exitCode = ExitRealmAuth;
        // finish() is queued, so finished is emitted from the event loop after start() has
        // returned to its caller.
        QTimer::singleShot(0, this, &ProbeClient::finish);
        return;
    }
    m_realm.setRealmlist(m_options.realmlist);
    m_game.setAccount(m_options.account);
    m_game.setPassword(m_options.password);
    m_game.setExpansion(m_options.build);
    // main limits timeoutSeconds to 0..86400, so the product fits in an int; with 0 the timeout
    // fires at the first pass of the event loop.
    m_timeout.start(m_options.timeoutSeconds * 1000);
    m_game.start();
}

void ProbeClient::dropQueued()
{
    // Release pairs with the acquire loads in the report lambdas, which run on this object's
    // thread while this store may run on the signal's thread.
    m_reportsDropped.store(true, std::memory_order_release);
    m_game.dropQueued();
}

void ProbeClient::fail(int code, const QString &errorText)
{
    // After a stop that was no failure (the user's, the stay's end), what fails is the stop's
    // doing: the connection it closes, the sign-in it cuts short.
    if (m_finished || isStopAsked())
        return;
    if (!errorText.isEmpty())
        m_print(QStringLiteral("error: ") + errorText);
    if (m_exitCode < 0)
        m_exitCode = code;
    requestStop();
}

void ProbeClient::onCoreError(const QString &text)
{
    m_print(QStringLiteral("error: ") + oneLine(text));
    // No stop is asked here: the run ends through the game session's deactivation, and this code
    // then outranks ExitConnection in concludeEndedRun().
    if (m_exitCode < 0)
        m_exitCode = ExitDatabase;
    // The core has asked the game session to stop already.
}

void ProbeClient::requestStop()
{
    // Idempotent: the first stop's timers and queued checks are the only ones.
    if (m_stopping || m_finished)
        return;
    m_stopping = true;
    // Stopping every timer here keeps the timeout from failing and typing or the stay from going
    // on during the stop.
    m_timeout.stop();
    m_stay.stop();
    m_settle.stop();
    m_typingTimer.stop();
    auto *backend = qobject_cast<SessionTwin *>(m_game.backend());
    // No backend yet means no session to wait for; finish() is still queued so that finished comes
    // from the event loop.
    if (!backend) {
        QTimer::singleShot(0, this, &ProbeClient::finish);
        return;
    }
    // Queued behind the start: a run that the network thread has not started yet is stopped
    // too, once it has. Asked there afterwards, a session still active ends with its
    // deactivation; one that is not (never started, or ended already) has nothing left to end.
    m_game.stop();
    QMetaObject::invokeMethod(
        backend,
        [this, backend] {
            // Still active: its deactivation will reach onGameSessionDeactivated() and finish from
            // there.
            if (backend->isSessionActive())
                return;
            QMetaObject::invokeMethod(this, &ProbeClient::finish, Qt::QueuedConnection);
        },
        Qt::QueuedConnection);
    // Bounded: a session that cannot end must not keep the client waiting for ever.
    QTimer::singleShot(kStopWaitMs, this, [this] {
        if (m_finished)
            return;
        m_print(QStringLiteral("error: the session did not end in time"));
        // main reads this through endedInTime() and then ends the process at once instead of
        // waiting for the session's threads.
        m_endedInTime = false;
        finish();
    });
}

void ProbeClient::onGameSessionDeactivated()
{
    // The end of a run can arrive before its reason: a session that a broken connection ended
    // announces the break after its own end. Whatever the network thread announced before it
    // handles this call is queued here before the answer.
    QObject *backend = m_game.backend();
    // Without a backend there is no queue to wait behind, so the run is concluded at once.
    if (!backend) {
        concludeEndedRun();
        return;
    }
    QMetaObject::invokeMethod(
        backend,
        [this] {
            QMetaObject::invokeMethod(this, &ProbeClient::concludeEndedRun, Qt::QueuedConnection);
        },
        Qt::QueuedConnection);
}

void ProbeClient::concludeEndedRun()
{
    if (m_exitCode < 0 && !m_inWorld && !isStopAsked()) {
        // Ended before the world without a reason of its own nor a stop: the realm session
        // ended with a failure that had no signal of its own here.
        m_exitCode = ExitConnection;
    }
    finish();
}

void ProbeClient::finish()
{
    if (m_finished)
        return;
    m_timeout.stop();
    m_stay.stop();
    m_settle.stop();
    m_typingTimer.stop();
    // Printed before m_finished is set, because m_print drops every line once m_finished is true.
    m_print(QStringLiteral("session: ended"));
    m_finished = true;
    // No code recorded means no failure, so a stop at any stage ends with ExitOk.
    emit finished(m_exitCode < 0 ? ExitOk : m_exitCode);
}

// --- Realm ---

void ProbeClient::onRealmHandlersChanged()
{
    // The notifiers are destroyed on every change; an empty handler list means the realm session's
    // run is over and nothing is attached again.
    m_realmAuth.reset();
    m_realmList.reset();
    if (m_realm.handlers().isEmpty())
        return;
    m_realmAuth = std::make_unique<RealmAuthHandlerNotifier>();
    connect(m_realmAuth.get(), &RealmAuthHandlerNotifier::authSuccessfull, this,
            [this] { m_print(QStringLiteral("realm-auth: ok")); });
    connect(m_realmAuth.get(), &RealmAuthHandlerNotifier::authFailed, this,
            [this](AuthResult code) {
                m_print(QStringLiteral("realm-auth: failed ") + QString::number(int(code)));
                fail(ExitRealmAuth);
            });
    // The notifier is bound to the realm sign-in handler registered under this id; its signals
    // then reach the lambdas above.
    m_realm.withHandler<RealmAuthHandler>(
        RealmSessionBackend::RealmAuthHandlerId,
        [this](RealmAuthHandler *handler) { m_realmAuth->setHandler(handler); });

    m_realmList = std::make_unique<RealmRealmlistHandlerNotifierModel>();
    connect(m_realmList.get(), &RealmRealmlistHandlerNotifierModel::realmsModelChanged, this,
            &ProbeClient::onRealmsArrived);
    connect(m_realmList.get(), &RealmRealmlistHandlerNotifier::errorNoRealms, this,
            [this] { fail(ExitNoRealm, QStringLiteral("no realm")); });
    m_realm.withHandler<RealmRealmlistHandler>(
        RealmSessionBackend::RealmRealmlistHandlerId,
        [this](RealmRealmlistHandler *handler) { m_realmList->setHandler(handler); });
}

void ProbeClient::onRealmsArrived()
{
    // Only the first realm list that leads to a choice counts; later updates and any that arrive
    // during a stop are ignored.
    if (m_realmChosen || m_stopping)
        return;
    // An empty list waits for a later update; errorNoRealms reports the case where there are no
    // realms at all.
    const QList<QObject *> realms = m_realmList->realmsModel();
    if (realms.isEmpty())
        return;
    int chosen = -1;
    int caseless = -1;
    for (int i = 0; i < realms.size(); ++i) {
        const auto *realm = qobject_cast<const RealmInfo *>(realms.at(i));
        if (!realm)
            continue;
        m_print(QStringLiteral("realm: ") + QString::number(i) + QLatin1Char(' ')
                + oneLine(realm->name) + QLatin1Char(' ') + oneLine(realm->host) + QLatin1Char(':')
                + QString::number(realm->port) + QLatin1Char(' ')
                + QLatin1String(realm->isOnline() ? "online" : "offline"));
        // Without a realm name the first online realm wins. With a name an exact match wins, and
        // otherwise the first case-insensitive match. Example: "Beta" against ["Alpha", "beta"
        // online] gives caseless=1, so realm 1 is chosen.
        if (m_options.realm.isEmpty()) {
            if (chosen < 0 && realm->isOnline())
                chosen = i;
        } else if (chosen < 0 && realm->name == m_options.realm) {
            chosen = i;
        } else if (caseless < 0 && realm->name.compare(m_options.realm, Qt::CaseInsensitive) == 0) {
            caseless = i;
        }
    }
    if (chosen < 0)
        chosen = caseless;
    const auto *realm = chosen >= 0 ? qobject_cast<const RealmInfo *>(realms.at(chosen)) : nullptr;
    // An exact match that is offline fails even if a case-insensitive match is online, because the
    // exact match is kept over it.
    if (!realm || !realm->isOnline()) {
        fail(ExitNoRealm,
             m_options.realm.isEmpty()
                 ? QStringLiteral("no online realm")
                 : QStringLiteral("realm missing or offline: ") + oneLine(m_options.realm));
        return;
    }
    m_realmChosen = true;
    // chosen is at least 0 here, so the conversion to uint is exact.
    const uint index = uint(chosen);
    m_realm.withHandler<RealmRealmlistHandler>(
        RealmSessionBackend::RealmRealmlistHandlerId,
        [index](RealmRealmlistHandler *handler) { handler->chooseRealmLater(index); });
}

// --- World ---

void ProbeClient::onWorldHandlersChanged()
{
    m_worldAuth.reset();
    m_charList.reset();
    m_ingame.reset();
    m_chatNotifier.reset();
    m_channelsNotifier.reset();
    // The chat processor drops the former session's handlers too, so that it never types into
    // handlers whose notifiers are gone.
    m_chat.setChatHandler(nullptr);
    m_chat.setChannelsHandler(nullptr);
    if (m_world.handlers().isEmpty())
        return;

    m_worldAuth = std::make_unique<WorldAuthHandlerNotifier>();
    connect(m_worldAuth.get(), &WorldAuthHandlerNotifier::authSuccessfull, this,
            [this] { m_print(QStringLiteral("world-auth: ok")); });
    connect(m_worldAuth.get(), &WorldAuthHandlerNotifier::authFailed, this,
            [this](ResponseCodes code) {
                m_print(QStringLiteral("world-auth: failed ") + QString::number(quint32(code)));
                fail(ExitWorldAuth);
            });
    m_world.withHandler<WorldAuthHandler>(
        WorldSessionBackend::WorldAuthHandlerId,
        [this](WorldAuthHandler *handler) { m_worldAuth->setHandler(handler); });

    m_charList = std::make_unique<WorldCharListHandlerNotifier>();
    connect(m_charList.get(), &WorldCharListHandlerNotifier::charEnumSuccess, this,
            &ProbeClient::onCharactersArrived);
    connect(m_charList.get(), &WorldCharListHandlerNotifier::errorNoCharacters, this,
            [this] { fail(ExitNoCharacter, QStringLiteral("no character")); });
    m_world.withHandler<WorldCharListHandler>(
        WorldSessionBackend::WorldCharListHandlerId,
        [this](WorldCharListHandler *handler) { m_charList->setHandler(handler); });

    m_ingame = std::make_unique<WorldIngameHandlerNotifier>();
    connect(m_ingame.get(), &WorldIngameHandlerNotifier::loginSuccessfull, this,
            &ProbeClient::onInWorld);
    connect(m_ingame.get(), &WorldIngameHandlerNotifier::notificationReceived, this,
            [this](const QString &text) {
                // After dropQueued() notices still queued here are not printed.
                if (!m_reportsDropped.load(std::memory_order_acquire))
                    m_print(QStringLiteral("notification: ") + oneLine(text));
            });
    m_world.withHandler<WorldIngameHandler>(
        WorldSessionBackend::WorldIngameHandlerId,
        [this](WorldIngameHandler *handler) { m_ingame->setHandler(handler); });

    m_chatNotifier = std::make_unique<WorldChatHandlerNotifier>();
    connect(m_chatNotifier.get(), &WorldChatHandlerNotifier::messagePosted, this,
            [this](int msgType, const QString &name, const QString &text) {
                if (m_reportsDropped.load(std::memory_order_acquire))
                    return;
                m_print(QStringLiteral("chat: ") + msgTypeName(msgType) + QLatin1Char(' ')
                        + senderText(name) + QStringLiteral(": ") + oneLine(text));
            });
    connect(m_chatNotifier.get(), &WorldChatHandlerNotifier::whipserPlayerNotFound, this,
            [this](const QString &name) {
                m_print(QStringLiteral("whisper-not-found: ") + oneLine(name));
            });
    m_world.withHandler<WorldChatHandler>(WorldSessionBackend::WorldChatHandlerId,
                                          [this](WorldChatHandler *handler) {
                                              m_chatNotifier->setHandler(handler);
                                              m_chat.setChatHandler(handler);
                                          });

    m_channelsNotifier = std::make_unique<ChatChannelsHandlerNotifier>();
    connect(m_channelsNotifier.get(), &ChatChannelsHandlerNotifier::messagePosted, this,
            [this](int msgType, const QString &name, const QString &text, const QString &label) {
                if (m_reportsDropped.load(std::memory_order_acquire))
                    return;
                m_print(QStringLiteral("chat: ") + msgTypeName(msgType) + QStringLiteral(" [")
                        + oneLine(label) + QStringLiteral("] ") + senderText(name)
                        + QStringLiteral(": ") + oneLine(text));
            });
    // Builds one slot per kind of notice; each notice counts and restarts the quiet clock that
    // checkChannelsSettled() reads.
    auto notice = [this](const char *what) {
        return [this, what](const QString &label) {
            ++m_channelNotices;
            m_sinceChannelNotice.start();
            m_print(QStringLiteral("channel: ") + QLatin1String(what) + QLatin1Char(' ')
                    + oneLine(label));
        };
    };
    connect(m_channelsNotifier.get(), &ChatChannelsHandlerNotifier::joinedChannel, this,
            notice("joined"));
    connect(m_channelsNotifier.get(), &ChatChannelsHandlerNotifier::changedChannel, this,
            notice("changed"));
    connect(m_channelsNotifier.get(), &ChatChannelsHandlerNotifier::leftChannel, this,
            notice("left"));
    connect(m_channelsNotifier.get(), &ChatChannelsHandlerNotifier::alreadyOnChannel, this,
            notice("already"));
    // "not-on" is printed but neither counted nor timed, so it does not help the channels settle.
    connect(m_channelsNotifier.get(), &ChatChannelsHandlerNotifier::notOnChannel, this,
            [this] { m_print(QStringLiteral("channel: not-on")); });
    m_world.withHandler<ChatChannelsHandler>(
        WorldSessionBackend::ChatChannelsHandlerId, [this](ChatChannelsHandler *handler) {
            m_channelsNotifier->setHandler(handler);
            m_chat.setChannelsHandler(handler);
            // Not a notifier signal: heard directly,
            // queued here; it ends with the handler.
            connect(handler, &ChatChannelsHandler::joinedDefaultChannels, this,
                    [this] { m_defaultChannelsAsked = true; });
        });
}

void ProbeClient::onCharactersArrived(const QList<Player> &characters)
{
    if (m_characterChosen || m_stopping)
        return;
    // Without a character name, index 0 is chosen ahead of time when the list is not empty; the
    // loop still prints every character. An empty list ends in "no character".
    int chosen = m_options.character.isEmpty() && !characters.isEmpty() ? 0 : -1;
    int caseless = -1;
    for (int i = 0; i < characters.size(); ++i) {
        const Player &player = characters.at(i);
        m_print(QStringLiteral("character: ") + QString::number(i) + QLatin1Char(' ')
                + oneLine(player.name()) + QStringLiteral(" level ")
                + QString::number(player.level()) + QStringLiteral(" race ")
                + QString::number(player.race()) + QStringLiteral(" class ")
                + QString::number(player.classId()));
        if (m_options.character.isEmpty())
            continue;
        // Same rule as for realms: an exact name wins over the first case-insensitive match.
        if (chosen < 0 && player.name() == m_options.character)
            chosen = i;
        else if (caseless < 0
                 && player.name().compare(m_options.character, Qt::CaseInsensitive) == 0)
            caseless = i;
    }
    if (chosen < 0)
        chosen = caseless;
    if (chosen < 0) {
        fail(ExitNoCharacter,
             m_options.character.isEmpty()
                 ? QStringLiteral("no character")
                 : QStringLiteral("character missing: ") + oneLine(m_options.character));
        return;
    }
    m_characterChosen = true;
    // chosen is at least 0 here, so the conversion to uint is exact.
    const uint index = uint(chosen);
    m_world.withHandler<WorldCharListHandler>(
        WorldSessionBackend::WorldCharListHandlerId,
        [index](WorldCharListHandler *handler) { handler->chooseCharacterLater(index); });
}

void ProbeClient::onInWorld(const Player &player)
{
    // Reaching the world once is enough; stopping m_timeout here means ExitTimeout can no longer
    // happen.
    if (m_inWorld || m_stopping)
        return;
    m_inWorld = true;
    m_timeout.stop();
    m_print(QStringLiteral("in-world: ") + oneLine(player.name()) + QStringLiteral(" guid ")
            + QString::number(player.guid()));
    // The chat form appears: the channels handler replays first, then the chat handler.
    m_world.withHandler<ChatChannelsHandler>(
        WorldSessionBackend::ChatChannelsHandlerId,
        [](ChatChannelsHandler *handler) { handler->enableBroadcastLater(); });
    m_world.withHandler<WorldChatHandler>(
        WorldSessionBackend::WorldChatHandlerId,
        [](WorldChatHandler *handler) { handler->enableBroadcastLater(); });
    // Both are needed by checkChannelsSettled(): the 2 s bound counts from here and the poll
    // starts now.
    m_sinceInWorld.start();
    m_settle.start();
}

void ProbeClient::checkChannelsSettled()
{
    // Example: the default channels asked for and the last notice 300 ms after entering the world,
    // so typing starts at the first poll at least 200 ms later, near 500 ms. Without notices it
    // starts at about 2000 ms.
    const bool noticesIn = m_defaultChannelsAsked && m_channelNotices > 0
        && m_sinceChannelNotice.isValid() && m_sinceChannelNotice.elapsed() >= kQuietAfterNoticeMs;
    if (!noticesIn && m_sinceInWorld.elapsed() < kSettleMs)
        return;
    m_settle.stop();
    beginTyping();
}

// --- Typing ---

void ProbeClient::beginTyping()
{
    // Typing begins once per run, starting at the first character of the first line.
    if (m_typingStarted || m_stopping)
        return;
    m_typingStarted = true;
    m_line = 0;
    m_position = 0;
    typeNext();
}

void ProbeClient::setInputText(const QString &text)
{
    // m_text is the copy the next character is appended to, so it must follow every change given
    // to the processor.
    m_text = text;
    m_chat.setInputString(text);
}

void ProbeClient::clearInput()
{
    setInputText(QString());
}

void ProbeClient::typeNextLater()
{
    // Each step goes through the event loop, so the processor's answers and the network's events
    // are handled between two characters.
    QTimer::singleShot(0, this, &ProbeClient::typeNext);
}

void ProbeClient::onTypingTimer()
{
    // Reached only when the answer did not come in time or no wait was pending; typing then goes
    // on from where it stands.
    switch (m_waiting) {
    case Waiting::SpaceAnswer:
        // No answer within the time: the blank was plain text.
        m_waiting = Waiting::Nothing;
        break;
    case Waiting::Sent:
        // No answer to Enter: go on with the next line all the same.
        m_waiting = Waiting::Nothing;
        ++m_line;
        m_position = 0;
        break;
    case Waiting::Nothing:
        break;
    }
    typeNext();
}

void ProbeClient::typeNext()
{
    // While an answer is awaited, extra calls do nothing; the answer or the timer resumes typing.
    if (m_stopping || m_waiting != Waiting::Nothing)
        return;
    // Every line has been typed, or there were none: the stay starts, and its end asks for a stop
    // that exits 0.
    if (m_line >= m_options.inputs.size()) {
        m_stay.start(m_options.seconds * 1000);
        return;
    }
    const QString line = m_options.inputs.at(m_line);
    // The end of the line, at once for an empty line, sends it.
    if (m_position >= line.size()) {
        pressEnter();
        return;
    }
    const QChar c = line.at(m_position++);
    setInputText(m_text + c);
    // The check reads m_text after the processor has been given the text; if an answer has already
    // cleared it, there is nothing to wait for.
    if (c == QLatin1Char(' ') && !m_text.isEmpty()) {
        // The processor answers a blank that ends a command.
        m_waiting = Waiting::SpaceAnswer;
        // If no answer comes, onTypingTimer() treats the blank as text and typing goes on.
        m_typingTimer.start(kSpaceAnswerMs);
    } else {
        typeNextLater();
    }
}

void ProbeClient::pressEnter()
{
    // Set before the send, so that messageSended and the 2 s timer both find the wait they end.
    m_waiting = Waiting::Sent;
    m_chat.sendLater();
    m_typingTimer.start(kSendAnswerMs);
}
