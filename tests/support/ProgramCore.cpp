#include "ProgramCore.h"

#include "CoreStandIn.h"
#include "ProgramLifecycle.h"
#include "ServerData.h"
#include "SharedSessionObjects.h"
#include "Utilities/TempFolder.h"

ProgramCore::ProgramCore()
{
    ProgramLifecycle::registerTwins();
    if (m_temp.isValid())
        TempFolder::setUpPaths(m_temp.path());
    m_core = std::make_unique<CoreStandIn>();
}

ProgramCore::~ProgramCore()
{
    m_core.reset();
    // The core's game-session frontend went with the core thread; its backend hears of it in the
    // network thread, and logs: done before the test that ends this goes on.
    if (networkThread()->isRunning()) {
        QMetaObject::invokeMethod(
            sharedServerData(), [] {}, Qt::BlockingQueuedConnection);
    }
}
