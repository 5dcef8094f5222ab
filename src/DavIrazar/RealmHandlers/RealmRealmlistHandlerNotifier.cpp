/*
 * Constructs the realm-list notifier base with the given parent and role.
 */
#include "RealmRealmlistHandlerNotifier.h"

RealmRealmlistHandlerNotifier::RealmRealmlistHandlerNotifier(QObject *parent, int role)
    : HandlerOrNotifier(parent, role)
{ }

RealmRealmlistHandlerNotifier::~RealmRealmlistHandlerNotifier()
{
    retireLifeGuard();
}
