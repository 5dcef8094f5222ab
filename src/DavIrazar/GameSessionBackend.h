#pragma once

#include "GameSessionTwin.h"

#include <QMetaObject>
#include <QPointer>

class RealmSessionBackend;
class RealmSessionFrontend;
class WorldSessionBackend;
class WorldSessionFrontend;

// Runs one sign-in from the realm login to the world: hands account, password and build to the
// realm and world sessions, starts the world session once a realm is chosen, and is active as
// long as either of them is. Lives in the network thread, which its construction starts.
class GameSessionBackend final : public GameSessionTwin
{
    Q_OBJECT
    Q_PROPERTY(QString account MEMBER m_account NOTIFY accountChanged)
    Q_PROPERTY(QString password MEMBER m_password NOTIFY passwordChanged)
    Q_PROPERTY(
        Expansion::Addon expansion READ expansion WRITE writeExpansion NOTIFY expansionChanged)
public:
    GameSessionBackend();
    ~GameSessionBackend() override;

    Kind twinKind() const override { return KindBackend; }
    void gameSessionMember() override { }

    Expansion::Addon expansion() const { return Expansion::Addon(m_expansion); }
    void writeExpansion(Expansion::Addon expansion);

    // Network thread.
    RealmSessionBackend *realmSession() const;
    WorldSessionBackend *worldSession() const;
    // What a frontend hands over: the session backend itself, in the network thread.
    void adoptRealmSession(RealmSessionBackend *session);
    void adoptWorldSession(WorldSessionBackend *session);

public slots:
    void start() override;
    void stop() override;
    // The frontend's stop, the user's: the realm and world runs drop what they still have
    // queued (SessionTwin::dropQueued), then stop(). A stop of the session's own (its error)
    // drops nothing: what came before a failure is still shown.
    void stopAsAsked();
    // For callers in the network thread, whose frontend lives for the whole call.
    void setRealmSessionBackend(RealmSessionFrontend *s);
    void setWorldSessionBackend(WorldSessionFrontend *s);

signals:
    void accountChanged(QString v);
    void passwordChanged(QString v);
    void expansionChanged(Expansion::Addon);

protected slots:
    void checkSessionActive() override;

private slots:
    void clearNameCache();

protected:
    QThread *backendThread() override;
    void threadedConstructor() override;

private:
    // Both live in the network thread like this backend; they go when their frontends do.
    QPointer<RealmSessionBackend> m_realm;
    QPointer<WorldSessionBackend> m_world;
    // The realm's success starting the world session: a stop cuts it first.
    QMetaObject::Connection m_worldStart;
};
