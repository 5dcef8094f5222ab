#pragma once

#include "BackendsGone.h"
#include "Expansion.h"
#include "FakeGameServers.h"
#include "GameSessionFrontend.h"
#include "Player.h"
#include "RealmSessionFrontend.h"
#include "SessionEventLog.h"
#include "WorldSessionFrontend.h"

#include <QList>
#include <QObject>
#include <QPointer>
#include <QStringList>

#include <memory>

class ChatChannelsHandlerNotifier;
class RealmRealmlistHandlerNotifierModel;
class WorldCharListHandlerNotifier;
class WorldChatHandlerNotifier;
class WorldIngameHandlerNotifier;

// One sign-in through the game session against the fake servers, with the session frontends
// and notifiers that the forms would hold. The test decides when to choose the realm and the
// character; what the notifiers report is kept as lines, in arrival order.
class GameSessionRun : public QObject
{
    Q_OBJECT
public:
    // The fakes of the standard world listen on a free loopback address.
    explicit GameSessionRun(FakeGameServers *servers, QObject *parent = nullptr);
    ~GameSessionRun() override;

    void start(Expansion::Addon build, const QString &account = QStringLiteral("test"),
               const QString &password = QStringLiteral("test"));
    void stop();

    // Each waits (running the event loop) and says whether it came in time.
    bool waitForRealms();
    bool waitForCharacters();
    bool waitForWorld();
    bool waitForChannels(int count);
    bool waitForLine(const QString &line, int timeoutMs = 10000);
    bool waitUntilInactive(int timeoutMs = 15000);

    void chooseRealm(uint index);
    void chooseCharacter(uint index);
    // What the chat form does once it shows: the channels handler replays first, then chat.
    void enableChatBroadcast();
    // Queues a chat message, as the chat input processor does.
    void sendChat(int msgType, const QString &text, const QString &to = QString());
    // Chat lines of this run are no longer kept (a flood would make lines() grow without end).
    void stopRecordingChat();

    bool isBackendActive() const;
    // Every handler object of the current world list, guarded by QPointer for the test's reads.
    QList<QPointer<QObject>> worldHandlers() const;
    QList<QPointer<QObject>> realmHandlers() const;

    // "chat: TYPE SENDER: TEXT", "channel: joined LABEL", "in-world: NAME", "no characters",
    // "no realms", ...
    QStringList lines() const { return m_lines; }

private:
    // Before the frontends: it waits once they have gone.
    BackendsGone m_backends;

public:
    FakeGameServers *servers;
    RealmSessionFrontend realm;
    WorldSessionFrontend world;
    GameSessionFrontend game;
    SessionEventLog gameLog;
    SessionEventLog realmLog;
    SessionEventLog worldLog;

private:
    void onRealmHandlersChanged();
    void onWorldHandlersChanged();

    QStringList m_lines;
    QList<QObject *> m_realms;
    QList<Player> m_characters;
    bool m_inWorld = false;
    std::unique_ptr<RealmRealmlistHandlerNotifierModel> m_realmList;
    std::unique_ptr<WorldCharListHandlerNotifier> m_charList;
    std::unique_ptr<WorldIngameHandlerNotifier> m_ingame;
    std::unique_ptr<WorldChatHandlerNotifier> m_chat;
    std::unique_ptr<ChatChannelsHandlerNotifier> m_channels;
};
