/*
 * Copies the character and the realm into the frontend and emits a change signal for each.
 */
#include "WorldSessionFrontend.h"

WorldSessionFrontend::WorldSessionFrontend(QObject *parent)
    : WorldSessionTwin(parent)
{
    constructorBase();
}

void WorldSessionFrontend::setPlayer(Player pl)
{
    m_player = pl;
    emit playerChanged(m_player);
}

void WorldSessionFrontend::setRealm(RealmInfo a)
{
    // An equal realm emits nothing, while setPlayer has no such check and always emits.
    if (m_realm == a)
        return;
    m_realm = a;
    emit realmChanged(m_realm);
}
