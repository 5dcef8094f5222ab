#pragma once

#include "ChatProcessorFrontend.h"
#include "Expansion.h"
#include "GameSessionFrontend.h"
#include "RealmSessionFrontend.h"
#include "WorldSessionFrontend.h"

#include <QElapsedTimer>
#include <QObject>
#include <QStringList>
#include <QTimer>

#include <atomic>
#include <functional>
#include <memory>

class ChatChannelsHandlerNotifier;
class HandlerOrNotifier;
class RealmAuthHandlerNotifier;
class RealmRealmlistHandlerNotifierModel;
class WorldAuthHandlerNotifier;
class WorldCharListHandlerNotifier;
class WorldChatHandlerNotifier;
class WorldIngameHandlerNotifier;

// What the console client was asked to do.
struct ProbeOptions
{
    QString realmlist;
    QString account;
    QString password;
    Expansion::Addon build = Expansion::UNKNOWN;
    QString realm; // empty: the first online realm
    QString character; // empty: the first character
    QStringList inputs;
    int seconds = 5;
    int timeoutSeconds = 30;
};

// Drives one game session the way the user interface does: fills in the sign-in, picks the
// realm and the character, attaches notifiers as the forms do, types the input lines into the
// chat input processor character by character, and reports every event as one line.
class ProbeClient : public QObject
{
    Q_OBJECT
public:
    enum ExitCode {
        ExitOk = 0,
        ExitRealmAuth = 1,
        ExitNoRealm = 2,
        ExitWorldAuth = 3,
        ExitNoCharacter = 4,
        ExitConnection = 5,
        ExitTimeout = 6,
        ExitDatabase = 7,
    };

    using Printer = std::function<void(const QString &line)>;

    ProbeClient(const ProbeOptions &options, Printer print, QObject *parent = nullptr);
    ~ProbeClient() override;

    GameSessionFrontend *gameSession() { return &m_game; }
    // Any thread (a stop signal's own), ahead of requestStop(): the run's packets still queued
    // to its handlers are dropped, and so are the reports (chat lines, notices) still queued
    // here, which would otherwise be printed long after the stop under a flood.
    void dropQueued();
    // Once finished: false when the session had not ended by the stop's bound (it still runs).
    bool endedInTime() const { return m_endedInTime; }

    // Server texts on one line: newlines become "\n", other control characters "?".
    static QString oneLine(const QString &text);

public slots:
    void start();
    // SIGINT, SIGTERM, the end of the stay: stops the game session and finishes once it ended,
    // or once the stop's bound (10 s) has passed. Lines still queued then are dropped
    // (GameSessionFrontend::stop); a stop that is no failure ends with status 0, whatever the
    // stage it came at.
    void requestStop();
    // The core's failure to prepare the game data.
    void onCoreError(const QString &text);

signals:
    // Once, after "session: ended".
    void finished(int exitCode);

private:
    void fail(int code, const QString &errorText = QString());
    void onRealmHandlersChanged();
    void onWorldHandlersChanged();
    void onRealmsArrived();
    void onCharactersArrived(const QList<Player> &characters);
    void onInWorld(const Player &player);
    void onGameSessionDeactivated();
    void concludeEndedRun();
    void checkChannelsSettled();
    void beginTyping();
    void typeNext();
    void typeNextLater();
    void onTypingTimer();
    void setInputText(const QString &text);
    void pressEnter();
    void clearInput();
    void finish();
    // A stop has been asked for without a failure before it.
    bool isStopAsked() const { return m_stopping && m_exitCode < 0; }

    ProbeOptions m_options;
    Printer m_print;
    int m_exitCode = -1;
    bool m_stopping = false;
    bool m_finished = false;
    bool m_endedInTime = true;
    std::atomic<bool> m_reportsDropped{false};
    bool m_inWorld = false;
    bool m_gameActive = false;
    bool m_realmChosen = false;
    bool m_characterChosen = false;

    RealmSessionFrontend m_realm;
    WorldSessionFrontend m_world;
    GameSessionFrontend m_game;
    ChatProcessorFrontend m_chat;

    std::unique_ptr<RealmAuthHandlerNotifier> m_realmAuth;
    std::unique_ptr<RealmRealmlistHandlerNotifierModel> m_realmList;
    std::unique_ptr<WorldAuthHandlerNotifier> m_worldAuth;
    std::unique_ptr<WorldCharListHandlerNotifier> m_charList;
    std::unique_ptr<WorldIngameHandlerNotifier> m_ingame;
    std::unique_ptr<WorldChatHandlerNotifier> m_chatNotifier;
    std::unique_ptr<ChatChannelsHandlerNotifier> m_channelsNotifier;

    QTimer m_timeout;
    QTimer m_stay;

    // Settling into the world: the default channels asked for, their notices, or 2 s.
    bool m_defaultChannelsAsked = false;
    int m_channelNotices = 0;
    QElapsedTimer m_sinceInWorld;
    QElapsedTimer m_sinceChannelNotice;
    QTimer m_settle;
    bool m_typingStarted = false;

    // Typing: the line, the position in it, and what the next step waits for.
    int m_line = -1;
    int m_position = 0;
    QString m_text;
    enum class Waiting { Nothing, SpaceAnswer, Sent };
    Waiting m_waiting = Waiting::Nothing;
    QTimer m_typingTimer;
};
