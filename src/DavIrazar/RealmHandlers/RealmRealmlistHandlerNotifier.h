#pragma once

#include "HandlerNotifier.h"
#include "RealmInfo.h"

#include <QList>

// The realm list's face for the user interface: the list arrived, there are no realms, or a realm
// was chosen.
class RealmRealmlistHandlerNotifier : public HandlerOrNotifier
{
    Q_OBJECT
public:
    explicit RealmRealmlistHandlerNotifier(QObject *parent = nullptr, int role = RoleNotifier);
    ~RealmRealmlistHandlerNotifier() override;

signals:
    void errorNoRealms();
    // The handler's own RealmInfo objects, valid until its next start or its destruction: a
    // receiver that keeps the realms keeps copies (as RealmRealmlistHandlerNotifierModel does).
    void realmlistSuccess(QList<QObject *> realms);
    void realmChoosed(RealmInfo info);
};
