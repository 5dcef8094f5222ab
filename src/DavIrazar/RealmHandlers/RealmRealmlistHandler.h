#pragma once

#include "RealmPacket.h"
#include "RealmRealmlistHandlerNotifier.h"

#include <QList>
#include <QPointer>

class RealmRealmlistHandlerNotifierModel;
class RealmSnapshotRelay;

// Asks the realm server for its realms on the signed-in connection, offers them to the user
// interface and hands on the realm the user chooses. Lives in the network thread and owns the
// RealmInfo objects of the current list.
class RealmRealmlistHandler : public RealmRealmlistHandlerNotifier
{
    Q_OBJECT
public:
    RealmRealmlistHandler();
    ~RealmRealmlistHandler() override;

    // The realms of the current run, owned by the handler.
    QList<RealmInfo *> realms;

    QList<QObject *> realmObjects() const;
    // Queues chooseRealm into the handler's thread (at once when called there).
    Q_INVOKABLE void chooseRealmLater(uint index);

public slots:
    void chooseRealm(uint index);
    void handleRealmlist(RealmPacket packet);
    void sendRealmList();

protected slots:
    void onNotifierAttached(HandlerOrNotifier *notifier) override;

protected:
    void initConnections() override;
    void clearData() override;

private:
    // Sends every attached model a snapshot of the current list, copied here while the objects
    // are alive; each model copies it again in its own thread.
    void updateModels();

    RealmSnapshotRelay *m_relay = nullptr;
    QList<QPointer<RealmRealmlistHandlerNotifierModel>> m_models;
};
