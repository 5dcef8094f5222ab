#include "WorldCharListHandlerNotifierModel.h"

WorldCharListHandlerNotifierModel::WorldCharListHandlerNotifierModel(QObject *parent)
    : WorldCharListHandlerNotifier(parent, RoleNotifier)
{
    connect(this, &WorldCharListHandlerNotifierModel::charEnumSuccess, this,
            &WorldCharListHandlerNotifierModel::updateCharsModel);
}

WorldCharListHandlerNotifierModel::~WorldCharListHandlerNotifierModel()
{
    retireLifeGuard();
}

void WorldCharListHandlerNotifierModel::updateCharsModel(QList<Player> chars)
{
    // The view gets the new list before the old objects go.
    const QList<QObject *> previous = m_charsModel;
    m_charsModel.clear();
    for (const Player &character : qAsConst(chars)) {
        auto *own = new Player(character);
        own->setParent(this);
        m_charsModel.append(own);
    }
    emit charsModelChanged();
    qDeleteAll(previous);
}
