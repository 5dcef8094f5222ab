/*
 * Runs a low-priority thread that hosts a parentless QObject, and inside that thread creates the
 * game session frontend and the database manager. A database that cannot be opened becomes the
 * error signal and stops the game session. Destruction hands the services to the thread for
 * deletion, then quits the thread with a bounded wait.
 */
#include "CoreStandIn.h"

#include "DbcManager.h"
#include "GameSessionFrontend.h"
#include "Logger/Log.h"
#include "Logger/LogCategories.h"
#include "SessionTwin.h"

#include <QCoreApplication>

CoreStandIn::CoreStandIn(QObject *parent)
    : QObject(parent)
    , m_thread(new QThread)
    , m_services(new QObject)
{
    m_thread->setObjectName(QStringLiteral("CoreThread"));
    m_services->moveToThread(m_thread);
    m_thread->start(QThread::LowPriority);
    // The blocking call waits until the lambda has run in the core thread, so dbcManager() is
    // already set when the constructor returns. Both services take m_services as their parent, so
    // they live in the core thread.
    QMetaObject::invokeMethod(
        m_services,
        [this] {
            TLOG_DEBUG(LogCat::Default) << "Core thread started:" << QThread::currentThread();
            m_gameSession = new GameSessionFrontend(m_services);
            m_dbcManager = new DbcManager(m_services);
            connect(m_dbcManager, &DbcManager::errorCantOpenDB, m_services, [this] {
                emit error(cantOpenDbText());
                m_gameSession->stop();
            });
        },
        Qt::BlockingQueuedConnection);
}

CoreStandIn::~CoreStandIn()
{
    // Deleted by the core thread itself, at the latest while it finishes.
    m_services->deleteLater();
    m_thread->quit();
    if (m_thread->wait(SessionTwin::kBoundedWaitMs)) {
        delete m_thread;
        return;
    }
    // A running QThread must not be destroyed: it is left to the end of the process.
    TLOG_WARNING(LogCat::Default) << "The core thread did not end within"
                                  << SessionTwin::kBoundedWaitMs << "ms";
}

QString CoreStandIn::cantOpenDbText()
{
    return QCoreApplication::translate("CoreBackend",
                                       "Can't create temp files. Check permissions.");
}
