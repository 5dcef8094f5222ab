/*
 * Drives one sign-in for tests. It links the realm and world session frontends into the game
 * frontend, points the realm frontend at the fake realm server, and starts the game session.
 * Whenever a frontend's handler list changes, the notifiers for that frontend are rebuilt and
 * bound to the new handlers. Their signals are turned into recorded lines, the realm list, the
 * character list or the in-world flag. The wait methods run the event loop until one of those
 * records appears or the scaled timeout passes, while the choose and send calls reach the current
 * handlers through withHandler.
 */
#include "GameSessionRun.h"

#include "ChatChannelsHandler.h"
#include "ChatChannelsHandlerNotifier.h"
#include "RealmRealmlistHandler.h"
#include "RealmRealmlistHandlerNotifierModel.h"
#include "RealmSessionBackend.h"
#include "TestWaits.h"
#include "WorldCharListHandler.h"
#include "WorldCharListHandlerNotifier.h"
#include "WorldChatHandler.h"
#include "WorldChatHandlerNotifier.h"
#include "WorldIngameHandler.h"
#include "WorldIngameHandlerNotifier.h"
#include "WorldSessionBackend.h"

#include <QMetaEnum>
#include <QTest>

namespace {

// Each pointer is wrapped in a QPointer, so a handler the session has since deleted reads as null
// to the test instead of dangling.
QList<QPointer<QObject>> guarded(const QList<QObject *> &objects)
{
    QList<QPointer<QObject>> list;
    for (QObject *object : objects)
        list << object;
    return list;
}

} // namespace

GameSessionRun::GameSessionRun(FakeGameServers *servers, QObject *parent)
    : QObject(parent)
    , servers(servers)
    , gameLog(&game)
    , realmLog(&realm)
    , worldLog(&world)
{
    m_backends.watch({&realm, &world, &game});
    game.setRealmsession(&realm);
    game.setWorldsession(&world);
    // Handler lists change as the sessions start and end, so the notifiers are bound in these
    // slots rather than in the constructor.
    connect(&realm, &SessionTwin::handlersChanged, this, &GameSessionRun::onRealmHandlersChanged);
    connect(&world, &SessionTwin::handlersChanged, this, &GameSessionRun::onWorldHandlersChanged);
}

GameSessionRun::~GameSessionRun()
{
    // An active session is stopped and waited out, so it ends before the frontends and notifiers
    // it reports to are destroyed.
    if (isBackendActive()) {
        stop();
        waitUntilInactive();
    }
}

void GameSessionRun::start(Expansion::Addon build, const QString &account, const QString &password)
{
    // The fake realm server's address must be set before start, since the session connects to the
    // realmlist it finds.
    realm.setRealmlist(servers->realm().address().toString());
    game.setAccount(account);
    game.setPassword(password);
    game.setExpansion(build);
    game.start();
}

void GameSessionRun::stop()
{
    game.stop();
}

bool GameSessionRun::waitForRealms()
{
    // m_realms is filled by the realmsModelChanged connection made in onRealmHandlersChanged;
    // false once the scaled timeout passes.
    return QTest::qWaitFor([this] { return !m_realms.isEmpty(); }, TestWaits::scaled(10000));
}

bool GameSessionRun::waitForCharacters()
{
    return QTest::qWaitFor([this] { return !m_characters.isEmpty(); }, TestWaits::scaled(10000));
}

bool GameSessionRun::waitForWorld()
{
    return QTest::qWaitFor([this] { return m_inWorld; }, TestWaits::scaled(10000));
}

bool GameSessionRun::waitForChannels(int count)
{
    return QTest::qWaitFor(
        [this, count] {
            // Counts every join line, repeats included: the lines "channel: joined A", "chat: …"
            // and "channel: joined B" give 2, so a count of 2 is met.
            int joined = 0;
            for (const QString &line : qAsConst(m_lines))
                joined += line.startsWith(QLatin1String("channel: joined")) ? 1 : 0;
            return joined >= count;
        },
        TestWaits::scaled(10000));
}

bool GameSessionRun::waitForLine(const QString &line, int timeoutMs)
{
    // Only an exact whole-line match counts, not a prefix.
    return QTest::qWaitFor([this, line] { return m_lines.contains(line); },
                           TestWaits::scaled(timeoutMs));
}

bool GameSessionRun::waitUntilInactive(int timeoutMs)
{
    // Both are required: the backend reporting inactive and the game log having recorded "active
    // false" at least once.
    return QTest::qWaitFor(
        [this] { return !isBackendActive() && gameLog.count(QStringLiteral("active false")) > 0; },
        TestWaits::scaled(timeoutMs));
}

bool GameSessionRun::isBackendActive() const
{
    // A missing backend, or one that is not a SessionTwin, counts as inactive.
    auto *backend = qobject_cast<SessionTwin *>(game.backend());
    return backend && backend->isSessionActive();
}

void GameSessionRun::chooseRealm(uint index)
{
    realm.withHandler<RealmRealmlistHandler>(
        RealmSessionBackend::RealmRealmlistHandlerId,
        [index](RealmRealmlistHandler *handler) { handler->chooseRealmLater(index); });
}

void GameSessionRun::chooseCharacter(uint index)
{
    world.withHandler<WorldCharListHandler>(
        WorldSessionBackend::WorldCharListHandlerId,
        [index](WorldCharListHandler *handler) { handler->chooseCharacterLater(index); });
}

void GameSessionRun::enableChatBroadcast()
{
    world.withHandler<ChatChannelsHandler>(
        WorldSessionBackend::ChatChannelsHandlerId,
        [](ChatChannelsHandler *handler) { handler->enableBroadcastLater(); });
    world.withHandler<WorldChatHandler>(
        WorldSessionBackend::WorldChatHandlerId,
        [](WorldChatHandler *handler) { handler->enableBroadcastLater(); });
}

void GameSessionRun::sendChat(int msgType, const QString &text, const QString &to)
{
    world.withHandler<WorldChatHandler>(WorldSessionBackend::WorldChatHandlerId,
                                        [msgType, text, to](WorldChatHandler *handler) {
                                            handler->sendChatMessageLater(msgType, text, to);
                                        });
}

void GameSessionRun::stopRecordingChat()
{
    // Destroying the notifier drops its messagePosted connection, so nothing more is appended. A
    // later world handler change makes a new one, and recording resumes.
    m_chat.reset();
}

QList<QPointer<QObject>> GameSessionRun::worldHandlers() const
{
    return guarded(world.handlers());
}

QList<QPointer<QObject>> GameSessionRun::realmHandlers() const
{
    return guarded(realm.handlers());
}

void GameSessionRun::onRealmHandlersChanged()
{
    // The old notifier goes first, so none stays bound to handlers that are gone. An empty list
    // means the session has no handlers to bind.
    m_realmList.reset();
    if (realm.handlers().isEmpty())
        return;
    m_realmList = std::make_unique<RealmRealmlistHandlerNotifierModel>();
    connect(m_realmList.get(), &RealmRealmlistHandlerNotifierModel::realmsModelChanged, this,
            [this] { m_realms = m_realmList->realmsModel(); });
    connect(m_realmList.get(), &RealmRealmlistHandlerNotifier::errorNoRealms, this,
            [this] { m_lines << QStringLiteral("no realms"); });
    realm.withHandler<RealmRealmlistHandler>(
        RealmSessionBackend::RealmRealmlistHandlerId,
        [this](RealmRealmlistHandler *handler) { m_realmList->setHandler(handler); });
}

void GameSessionRun::onWorldHandlersChanged()
{
    // All four world notifiers are dropped together, because all of them are bound to the same
    // world handler list.
    m_charList.reset();
    m_ingame.reset();
    m_chat.reset();
    m_channels.reset();
    if (world.handlers().isEmpty())
        return;

    m_charList = std::make_unique<WorldCharListHandlerNotifier>();
    connect(m_charList.get(), &WorldCharListHandlerNotifier::charEnumSuccess, this,
            [this](const QList<Player> &characters) { m_characters = characters; });
    connect(m_charList.get(), &WorldCharListHandlerNotifier::errorNoCharacters, this,
            [this] { m_lines << QStringLiteral("no characters"); });
    world.withHandler<WorldCharListHandler>(
        WorldSessionBackend::WorldCharListHandlerId,
        [this](WorldCharListHandler *handler) { m_charList->setHandler(handler); });

    m_ingame = std::make_unique<WorldIngameHandlerNotifier>();
    connect(m_ingame.get(), &WorldIngameHandlerNotifier::loginSuccessfull, this,
            [this](const Player &player) {
                // Nothing in this class sets m_inWorld back to false, so waitForWorld stays true
                // after a later logout.
                m_inWorld = true;
                m_lines << QStringLiteral("in-world: ") + player.name();
            });
    world.withHandler<WorldIngameHandler>(
        WorldSessionBackend::WorldIngameHandlerId,
        [this](WorldIngameHandler *handler) { m_ingame->setHandler(handler); });

    // Turns a message type number into its enum key for the line. For a number with no key,
    // valueToKey gives null and the key part is empty.
    const QMetaEnum types = QMetaEnum::fromType<WorldChatHandler::MsgType>();
    m_chat = std::make_unique<WorldChatHandlerNotifier>();
    connect(m_chat.get(), &WorldChatHandlerNotifier::messagePosted, this,
            [this, types](int msgType, const QString &name, const QString &text) {
                m_lines << QStringLiteral("chat: ") + QLatin1String(types.valueToKey(msgType))
                        + QLatin1Char(' ') + name + QStringLiteral(": ") + text;
            });
    world.withHandler<WorldChatHandler>(
        WorldSessionBackend::WorldChatHandlerId,
        [this](WorldChatHandler *handler) { m_chat->setHandler(handler); });

    m_channels = std::make_unique<ChatChannelsHandlerNotifier>();
    connect(
        m_channels.get(), &ChatChannelsHandlerNotifier::joinedChannel, this,
        [this](const QString &label) { m_lines << QStringLiteral("channel: joined ") + label; });
    connect(
        m_channels.get(), &ChatChannelsHandlerNotifier::messagePosted, this,
        [this, types](int msgType, const QString &name, const QString &text, const QString &label) {
            // Yields "chat: KEY [LABEL] NAME: TEXT", which differs from the plain chat line by the
            // bracketed channel label.
            m_lines << QStringLiteral("chat: ") + QLatin1String(types.valueToKey(msgType))
                    + QStringLiteral(" [") + label + QStringLiteral("] ") + name
                    + QStringLiteral(": ") + text;
        });
    world.withHandler<ChatChannelsHandler>(
        WorldSessionBackend::ChatChannelsHandlerId,
        [this](ChatChannelsHandler *handler) { m_channels->setHandler(handler); });
}
