#include "ProgramCore.h"

#include "CoreBackend.h"
#include "CoreFrontend.h"
#include "InternalAPIFrontend.h"
#include "ProgramLifecycle.h"
#include "ProgramTwins.h"
#include "ServerData.h"
#include "SharedSessionObjects.h"
#include "TestWaits.h"
#include "Utilities/TempFolder.h"

ProgramCore::ProgramCore()
{
    ProgramTwins::registerAll();
    if (m_temp.isValid())
        TempFolder::setUpPaths(m_temp.path());
    m_api = std::make_unique<InternalAPIFrontend>();
    m_core = std::make_unique<CoreFrontend>();
    // Both backends have made what they make in their threads (threads of their own, too), each
    // before it answers this.
    for (TwinObject *frontend :
         {static_cast<TwinObject *>(m_api.get()), static_cast<TwinObject *>(m_core.get())}) {
        if (frontend->backend()) {
            QMetaObject::invokeMethod(
                frontend->backend(), [] {}, Qt::BlockingQueuedConnection);
        }
    }
}

ProgramCore::~ProgramCore()
{
    end(NetworkThread::Wait);
}

void ProgramCore::end(NetworkThread network)
{
    if (!m_core && !m_api)
        return;
    const QList<QPointer<QThread>> threads =
        ProgramLifecycle::backendThreads({m_core.get(), m_api.get()});
    m_core.reset();
    m_api.reset();
    ProgramLifecycle::waitForThreadsToEnd(threads, TestWaits::scaled(20000));
    // The core's game-session frontend went with the core thread; its backend hears of it in the
    // network thread, and logs: done before the test that ends this goes on.
    if (network == NetworkThread::Wait && networkThread()->isRunning()) {
        QMetaObject::invokeMethod(
            sharedServerData(), [] {}, Qt::BlockingQueuedConnection);
    }
}

bool ProgramCore::isValid() const
{
    return m_temp.isValid() && dbcManager();
}

DbcManager *ProgramCore::dbcManager() const
{
    // Set in the core thread before the constructor's call there came back.
    auto *backend = qobject_cast<CoreBackend *>(m_core->backend());
    return backend ? backend->dbcManager() : nullptr;
}
