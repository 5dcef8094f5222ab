#pragma once

#include "RealmInfo.h"
#include "SessionTwin.h"

#include <QString>

// What the realm session's backend and frontends share: the realm-list address and the chosen
// realm, and the signal that a realm has been chosen.
class RealmSessionTwin : public SessionTwin
{
    Q_OBJECT
public:
    using SessionTwin::SessionTwin;

    Kind twinKind() const override { return KindTwin; }
    // Keeps the shared class abstract.
    virtual void realmSessionMember() = 0;

signals:
    void finishedSuccess();

protected:
    QString m_realmlist;
    RealmInfo m_realm;
};
