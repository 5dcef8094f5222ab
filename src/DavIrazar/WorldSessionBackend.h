#pragma once

#include "Expansion.h"
#include "Utilities/LifeGuard.h"
#include "WorldSessionTwin.h"

#include <QByteArray>
#include <QList>
#include <QMetaObject>
#include <QPointer>

#include <memory>

class WorldSocket;

// One stay in the world: the connection to the chosen realm's world server and the six handlers
// that sign in, list the characters, enter the world, resolve names, chat and keep channels,
// wired into one flow. Lives in the network thread; only the game session starts and stops it.
class WorldSessionBackend final : public WorldSessionTwin
{
    Q_OBJECT
    Q_PROPERTY(Player player MEMBER m_player NOTIFY playerChanged)
    Q_PROPERTY(RealmInfo realm MEMBER m_realm NOTIFY realmChanged)
public:
    // The resolution handler's id is not its position: it is the last of the six entries.
    enum HandlerId {
        WorldAuthHandlerId = 0,
        WorldCharListHandlerId = 1,
        WorldIngameHandlerId = 2,
        WorldChatHandlerId = 3,
        ChatChannelsHandlerId = 4,
        WorldResolveHandlerId = 6
    };
    Q_ENUM(HandlerId)

    WorldSessionBackend();
    ~WorldSessionBackend() override;

    Kind twinKind() const override { return KindBackend; }
    void worldSessionMember() override { }

    // Network thread (tests read them there).
    WorldSocket *socket() const;
    QByteArray sessionKey() const { return m_sessionKey; }
    Expansion::Addon expansion() const { return Expansion::Addon(m_expansion); }

public slots:
    void setAccount(QString arg);
    void setPassword(QString arg);
    void setExpansion(Expansion::Addon arg);
    void setSessionKey(QByteArray arg);
    void setRealm(RealmInfo arg);

    void start() override;
    void stop() override;

signals:
    void playerChanged(Player);
    void realmChanged(RealmInfo);

protected slots:
    void checkSessionActive() override;

private slots:
    void setPlayer(Player pl);
    void onSessionDeactivate();

protected:
    QThread *backendThread() override;
    void reportSocketError(const WowSocket *socket) override;

private:
    template<class T>
    T *createHandler(HandlerId id);

    QPointer<WorldSocket> m_socket;
    int m_expansion = Expansion::UNKNOWN;
    QString m_account;
    QString m_password;
    QByteArray m_sessionKey;
    // Stops queued to handlers in other threads that have not been through their queues yet:
    // a start queued there before the stop must have run (and ended) before the stay may end.
    int m_pendingStops = 0;
    // Whether this run has been stopped: a run that ended by itself is stopped before it is over.
    bool m_stopSent = false;
    using Guard = LifeGuard<WorldSessionBackend>;
    const std::shared_ptr<Guard> m_guard;
};
