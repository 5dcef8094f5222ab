/*
 * Registers every twin family with the twin manager: the session families first, then core,
 * internal API and partner-server model, each as a frontend class and a backend class under one
 * name string.
 */
#include "ProgramTwins.h"

#include "CoreBackend.h"
#include "CoreFrontend.h"
#include "InternalAPIBackend.h"
#include "InternalAPIFrontend.h"
#include "PartnerServersModelBackend.h"
#include "PartnerServersModelFrontend.h"
#include "ProgramLifecycle.h"
#include "TwinMgr.h"

namespace ProgramTwins {

void registerAll()
{
    ProgramLifecycle::registerSessionTwins();
    TwinMgr *twins = TwinMgr::instance();
    // Each pair shares one name, frontend registered before backend.
    twins->registerFrontend<CoreFrontend>(QStringLiteral("Core"));
    twins->registerBackend<CoreBackend>(QStringLiteral("Core"));
    twins->registerFrontend<InternalAPIFrontend>(QStringLiteral("InternalAPI"));
    twins->registerBackend<InternalAPIBackend>(QStringLiteral("InternalAPI"));
    twins->registerFrontend<PartnerServersModelFrontend>(QStringLiteral("PartnerServersModel"));
    twins->registerBackend<PartnerServersModelBackend>(QStringLiteral("PartnerServersModel"));
}

} // namespace ProgramTwins
