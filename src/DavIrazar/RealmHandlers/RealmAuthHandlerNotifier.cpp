/*
 * Builds the handler-or-notifier base with its role; destruction retires the life guard.
 */
#include "RealmAuthHandlerNotifier.h"

RealmAuthHandlerNotifier::RealmAuthHandlerNotifier(QObject *parent, int role)
    : HandlerOrNotifier(parent, role)
{ }

RealmAuthHandlerNotifier::~RealmAuthHandlerNotifier()
{
    retireLifeGuard();
}
