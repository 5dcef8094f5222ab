/*
 * Runs the realm-list step of a sign-in. When the handler starts, it sends the list request. The
 * reply's realms are parsed into RealmInfo objects that the handler owns. An empty result emits
 * errorNoRealms, which ends the run unsuccessfully; otherwise the list is published, and choosing
 * a valid index emits realmChoosed, which ends the run with success. Attached model notifiers get
 * each list as a shared snapshot through the relay child, which stays connected while the
 * handler's own connections change.
 */
#include "RealmRealmlistHandler.h"

#include "Log.h"
#include "LogCategories.h"
#include "RealmCmd.h"
#include "RealmListReader.h"
#include "RealmRealmlistHandlerNotifierModel.h"
#include "RealmRealmlistHandler_p.h"
#include "RealmSocket.h"

#include <QVector>

#include <memory>

namespace {

// Registering the type lets a RealmSnapshot travel through queued connections to models in other
// threads; the variable exists only so the call runs during static initialisation.
const int registeredSnapshot = qRegisterMetaType<RealmSnapshot>("RealmSnapshot");

} // namespace

// The relay is the handler's child, so it is deleted along with the handler.
RealmRealmlistHandler::RealmRealmlistHandler()
    : RealmRealmlistHandlerNotifier(nullptr, RoleHandler)
    , m_relay(new RealmSnapshotRelay(this))
{ }

RealmRealmlistHandler::~RealmRealmlistHandler()
{
    retireLifeGuard();
    qDeleteAll(realms);
}

QList<QObject *> RealmRealmlistHandler::realmObjects() const
{
    // The pointers are upcast only; the handler still owns the objects.
    QList<QObject *> objects;
    objects.reserve(realms.size());
    for (RealmInfo *realm : realms)
        objects.append(realm);
    return objects;
}

void RealmRealmlistHandler::chooseRealmLater(uint index)
{
    invokeLater([this, index] { chooseRealm(index); });
}

void RealmRealmlistHandler::initConnections()
{
    // With UniqueConnection, a repeated call to initConnections adds no second copy of any of
    // these links.
    const auto unique = Qt::ConnectionType(Qt::AutoConnection | Qt::UniqueConnection);
    connect(this, &HandlerOrNotifier::handleStarted, this, &RealmRealmlistHandler::sendRealmList,
            unique);
    // Without a RealmSocket the handler never hears a reply, so its run ends only by other means.
    if (auto *realmSocket = socket<RealmSocket>()) {
        connect(realmSocket, &RealmSocket::recvRealmlist, this,
                &RealmRealmlistHandler::handleRealmlist, unique);
    }
    connect(this, &RealmRealmlistHandlerNotifier::errorNoRealms, this,
            &HandlerOrNotifier::stopHandleUnsuccess, unique);
    connect(this, &RealmRealmlistHandlerNotifier::realmChoosed, this,
            &HandlerOrNotifier::stopHandleSuccess, unique);
}

void RealmRealmlistHandler::clearData()
{
    // Deleting and clearing together leave no pointer in realms to an object already freed.
    qDeleteAll(realms);
    realms.clear();
}

void RealmRealmlistHandler::sendRealmList()
{
    TLOG_DEBUG(LogCat::Handlers).noquote()
        << QString::fromLatin1(metaObject()->className()) + QLatin1Char(':') << "Handling...";
    RealmPacket packet;
    packet.setCmd(RealmCmd::CMD_REALM_LIST);
    // The request body is a single zero 32-bit field.
    packet << quint32(0);
    if (WowSocket *wowSocket = socket())
        wowSocket->sendPacket(&packet, true);
}

void RealmRealmlistHandler::handleRealmlist(RealmPacket packet)
{
    TLOG_DEBUG(LogCat::Handlers).noquote()
        << QString::fromLatin1(metaObject()->className()) + QLatin1Char(':') << "Handling...";
    // A short header or a truncated list is only logged, and whatever realms were read are still
    // used; only an empty result counts as a failure.
    RealmListReader::Result list = RealmListReader::read(packet.data());
    if (!list.headerComplete) {
        TLOG_WARNING(LogCat::Handlers).noquote()
            << "Realm list reply too short:" << packet.data().size() << "bytes";
    } else if (list.truncated) {
        TLOG_WARNING(LogCat::Handlers).noquote()
            << "Realm list ends after" << int(list.realms.size()) << "of" << list.count << "realms";
    }
    if (list.realms.empty()) {
        emit errorNoRealms();
        return;
    }
    // Ownership moves from the reader's unique_ptrs to the handler's list.
    for (std::unique_ptr<RealmInfo> &realm : list.realms)
        realms.append(realm.release());

    // Models first: their copies are queued ahead of the relay of realmlistSuccess, so a view
    // reacting to that signal finds the list in place.
    updateModels();
    emit realmlistSuccess(realmObjects());
}

void RealmRealmlistHandler::chooseRealm(uint index)
{
    TLOG_DEBUG(LogCat::Default).noquote() << "Choosed realm index:" << index;
    // An index that is out of range is ignored: nothing is emitted and the run keeps going.
    if (index >= uint(realms.size()))
        return;
    emit realmChoosed(*realms.at(int(index)));
}

void RealmRealmlistHandler::onNotifierAttached(HandlerOrNotifier *notifier)
{
    // Only model notifiers receive snapshots; other notifiers are ignored here.
    auto *model = qobject_cast<RealmRealmlistHandlerNotifierModel *>(notifier);
    if (!model)
        return;
    // Drops QPointers whose models are already destroyed, so contains compares only live models.
    m_models.removeAll(nullptr);
    // A model that attaches again keeps its single connection.
    if (!m_models.contains(model)) {
        m_models.append(model);
        // The model is the context: its destruction ends the connection, and the copy runs in
        // its thread.
        connect(m_relay, &RealmSnapshotRelay::snapshotReady, model,
                [model](const RealmSnapshot &snapshot) {
                    // The pointers point into the shared snapshot, which outlives this call;
                    // updateRealmsModel copies the objects, so they need not live longer.
                    QList<QObject *> objects;
                    for (const RealmInfo &realm : *snapshot)
                        objects.append(const_cast<RealmInfo *>(&realm));
                    model->updateRealmsModel(objects);
                });
    }
    // A model attached after the list arrived still shows it (the others get it again).
    updateModels();
}

void RealmRealmlistHandler::updateModels()
{
    // Value copies are made now, in the handler's thread, while the handler's objects are alive;
    // an empty list gives an empty snapshot, which clears each model.
    auto snapshot = std::make_shared<QVector<RealmInfo>>();
    snapshot->reserve(realms.size());
    for (const RealmInfo *realm : qAsConst(realms))
        snapshot->append(*realm);
    // Each connected model receives the same shared vector, which is freed when the last delivery
    // releases it.
    emit m_relay->snapshotReady(snapshot);
}
