/*
 * Constructs the character-list notifier in the given role and retires its life guard when it is
 * destroyed.
 */
#include "WorldCharListHandlerNotifier.h"

WorldCharListHandlerNotifier::WorldCharListHandlerNotifier(QObject *parent, int role)
    : HandlerOrNotifier(parent, role)
{ }

WorldCharListHandlerNotifier::~WorldCharListHandlerNotifier()
{
    retireLifeGuard();
}
