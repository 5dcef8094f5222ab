#pragma once

#include "WorldSessionTwin.h"

// The world session as the user interface and other services hold it: the chosen character and
// the realm come from the backend. Starting and stopping go through the game session only;
// start() and stop() here change this frontend's own flag and nothing else.
class WorldSessionFrontend : public WorldSessionTwin
{
    Q_OBJECT
    Q_PROPERTY(Player *player READ player NOTIFY playerChanged)
    Q_PROPERTY(RealmInfo realm READ realm NOTIFY realmChanged)
public:
    explicit WorldSessionFrontend(QObject *parent = nullptr);

    Kind twinKind() const override { return KindFrontend; }
    const QMetaObject *twinBaseMetaObject() override { return &WorldSessionTwin::staticMetaObject; }
    QString twinName() override { return QStringLiteral("WorldSession"); }
    void worldSessionMember() override { }

    // The frontend's own character object, for QML to bind to.
    Player *player() { return &m_player; }
    RealmInfo realm() const { return m_realm; }

signals:
    TWIN_READ_SLOT(setPlayer) void playerChanged(Player);
    TWIN_READ_SLOT(setRealm) void realmChanged(RealmInfo);

private slots:
    void setPlayer(Player pl);
    void setRealm(RealmInfo a);
};
