#pragma once

#include "GameSessionTwin.h"

class RealmSessionFrontend;
class WorldSessionFrontend;

// The game session as the user interface and the services hold it: account, password and build
// go to the backend, start() and stop() reach it, and the realm and world session frontends it
// is given lead the backend to their backends.
class GameSessionFrontend : public GameSessionTwin
{
    Q_OBJECT
    Q_PROPERTY(RealmSessionFrontend *realmsession READ realmsession WRITE setRealmsession NOTIFY
                   realmSessionFrontendChanged)
    Q_PROPERTY(WorldSessionFrontend *worldsession READ worldsession WRITE setWorldsession NOTIFY
                   worldSessionFrontendChanged)
    Q_PROPERTY(QString account READ account WRITE setAccount NOTIFY accountChanged)
    Q_PROPERTY(QString password READ password WRITE setPassword NOTIFY passwordChanged)
    Q_PROPERTY(Expansion::Addon expansion READ expansion WRITE setExpansion NOTIFY expansionChanged)
public:
    explicit GameSessionFrontend(QObject *parent = nullptr);

    Kind twinKind() const override { return KindFrontend; }
    const QMetaObject *twinBaseMetaObject() override { return &GameSessionTwin::staticMetaObject; }
    QString twinName() override { return QStringLiteral("GameSession"); }
    void gameSessionMember() override { }

    RealmSessionFrontend *realmsession() const { return m_realmsession; }
    WorldSessionFrontend *worldsession() const { return m_worldsession; }
    QString account() const { return m_account; }
    QString password() const { return m_password; }
    Expansion::Addon expansion() const { return Expansion::Addon(m_expansion); }

    // Any thread (a stop signal's own), while the session frontends are not being changed: the
    // user's stop, ahead of stop(): what the realm and world runs still have queued to their
    // handlers is dropped from now on instead of handled (SessionTwin::dropQueued). stop() does it too; called apart where the stop comes in a
    // thread of its own, it takes effect while this thread's loop is still busy with a backlog.
    void dropQueued() const;

    void setRealmsession(RealmSessionFrontend *realmsession);
    void setWorldsession(WorldSessionFrontend *worldsession);
    void setAccount(const QString &v);
    void setPassword(const QString &v);
    void setExpansion(Expansion::Addon v);

public slots:
    // Queued to the backend, behind every property written before.
    void start() override;
    // The user's stop: drops what the runs still have queued (dropQueued) at once, and again in
    // the backend's thread before it stops them, for a run that started meanwhile.
    void stop() override;

signals:
    void realmSessionFrontendChanged(RealmSessionFrontend *realmsession);
    void worldSessionFrontendChanged(WorldSessionFrontend *worldsession);
    TWIN_WRITE void accountChanged(QString v);
    TWIN_WRITE void passwordChanged(QString v);
    TWIN_WRITE void expansionChanged(Expansion::Addon);

protected:
    void prepareAfterBackendChanged() override;

private:
    void handOverRealmSession();
    void handOverWorldSession();

    RealmSessionFrontend *m_realmsession = nullptr;
    WorldSessionFrontend *m_worldsession = nullptr;
};
