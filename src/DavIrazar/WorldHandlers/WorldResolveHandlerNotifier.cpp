/*
 * Builds the notifier side with the given role and retires its life guard when destroyed.
 */
#include "WorldResolveHandlerNotifier.h"

WorldResolveHandlerNotifier::WorldResolveHandlerNotifier(QObject *parent, int role)
    : HandlerOrNotifier(parent, role)
{ }

WorldResolveHandlerNotifier::~WorldResolveHandlerNotifier()
{
    retireLifeGuard();
}
