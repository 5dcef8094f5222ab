/*
 * Holds the realm session's user-side values: each setter stores the value and emits its change
 * signal only when the value differs, so assigning an equal value triggers nothing.
 */
#include "RealmSessionFrontend.h"

RealmSessionFrontend::RealmSessionFrontend(QObject *parent)
    : RealmSessionTwin(parent)
{
    constructorBase();
}

void RealmSessionFrontend::setRealmlist(QString a)
{
    if (m_realmlist == a)
        return;
    m_realmlist = a;
    emit realmlistChanged(a);
}

void RealmSessionFrontend::setRealm(RealmInfo a)
{
    if (m_realm == a)
        return;
    m_realm = a;
    emit realmChanged(m_realm);
}
