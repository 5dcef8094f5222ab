/*
 * Keeps the QML-facing character list as Player copies that the model owns, and rebuilds that list
 * from any list of objects it is given.
 */
#include "WorldCharListHandlerNotifierModel.h"

WorldCharListHandlerNotifierModel::WorldCharListHandlerNotifierModel(QObject *parent)
    : WorldCharListHandlerNotifier(parent, RoleNotifier)
{ }

WorldCharListHandlerNotifierModel::~WorldCharListHandlerNotifierModel()
{
    retireLifeGuard();
}

void WorldCharListHandlerNotifierModel::updateCharsModel(const QList<QObject *> &chars)
{
    // The old objects are set aside so they outlive the change signal and are not deleted while a
    // view still holds them.
    const QList<QObject *> previous = m_charsModel;
    m_charsModel.clear();
    for (QObject *object : chars) {
        if (const auto *character = qobject_cast<const Player *>(object)) {
            auto *own = new Player(*character);
            own->setParent(this);
            m_charsModel.append(own);
        }
    }
    // Emitted before the old copies are queued for deletion, so a bound view switches to the new
    // list first.
    emit charsModelChanged();
    for (QObject *old : previous)
        old->deleteLater();
}
