/*
 * The model owns its RealmInfo copies: each update swaps in fresh copies and schedules the
 * previous ones for deletion, and the destructor deletes the current ones at once.
 */
#include "RealmRealmlistHandlerNotifierModel.h"

RealmRealmlistHandlerNotifierModel::RealmRealmlistHandlerNotifierModel(QObject *parent)
    : RealmRealmlistHandlerNotifier(parent, RoleNotifier)
{ }

RealmRealmlistHandlerNotifierModel::~RealmRealmlistHandlerNotifierModel()
{
    retireLifeGuard();
    qDeleteAll(m_realmsModel);
}

void RealmRealmlistHandlerNotifierModel::updateRealmsModel(const QList<QObject *> &realms)
{
    QList<QObject *> copies;
    copies.reserve(realms.size());
    for (QObject *object : realms) {
        // Any object that is not a RealmInfo is skipped, so the model can end up shorter than the
        // input.
        if (const auto *realm = qobject_cast<const RealmInfo *>(object))
            copies.append(new RealmInfo(*realm));
    }
    const QList<QObject *> previous = m_realmsModel;
    m_realmsModel = copies;
    emit realmsModelChanged();
    // The old copies are released only after the change signal, once the view has been told to
    // rebind.
    for (QObject *old : previous)
        old->deleteLater();
}
