/*
 * Passes construction through to the shared base and retires the life guard when destroyed.
 */
#include "WorldIngameHandlerNotifier.h"

WorldIngameHandlerNotifier::WorldIngameHandlerNotifier(QObject *parent, int role)
    : HandlerOrNotifier(parent, role)
{ }

WorldIngameHandlerNotifier::~WorldIngameHandlerNotifier()
{
    retireLifeGuard();
}
