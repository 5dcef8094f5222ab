#pragma once

#include "RealmSessionTwin.h"

// The realm session as the user interface and other services hold it: the realm-list address
// goes to the backend, the chosen realm comes back. Starting and stopping go through the game
// session only; start() and stop() here change this frontend's own flag and nothing else.
class RealmSessionFrontend : public RealmSessionTwin
{
    Q_OBJECT
    Q_PROPERTY(QString realmlist READ realmlist WRITE setRealmlist NOTIFY realmlistChanged)
    Q_PROPERTY(RealmInfo realm READ realm NOTIFY realmChanged)
public:
    explicit RealmSessionFrontend(QObject *parent = nullptr);

    Kind twinKind() const override { return KindFrontend; }
    const QMetaObject *twinBaseMetaObject() override { return &RealmSessionTwin::staticMetaObject; }
    QString twinName() override { return QStringLiteral("RealmSession"); }
    void realmSessionMember() override { }

    QString realmlist() const { return m_realmlist; }
    RealmInfo realm() const { return m_realm; }

public slots:
    void setRealmlist(QString a);

signals:
    TWIN_WRITE void realmlistChanged(QString v);
    TWIN_READ_SLOT(setRealm) void realmChanged(RealmInfo);

private slots:
    void setRealm(RealmInfo a);
};
