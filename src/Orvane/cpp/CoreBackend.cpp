#include "CoreBackend.h"

#include "DbcManager.h"
#include "GameSessionFrontend.h"
#include "Logger/Log.h"
#include "Logger/LogCategories.h"
#include "Statistic.h"

#include <QThread>

CoreBackend::CoreBackend(QObject *parent)
    : CoreTwin(parent)
{
    // The services are made in threadedConstructor(): the registry is locked while a backend is
    // constructed, and each of them makes frontends.
    constructorBase();
}

CoreBackend::~CoreBackend() = default;

void CoreBackend::threadedConstructor()
{
    TLOG_DEBUG(LogCat::Default) << "Core thread started:" << QThread::currentThread();
    m_gameSession = new GameSessionFrontend(this);
    // Both live in this thread: the stop is asked for inside the error's emit.
    connect(this, &CoreTwin::error, m_gameSession, &GameSessionFrontend::stop);
    m_dbcManager = new DbcManager(this);
    m_statistic = new Statistic(this);
    connect(m_dbcManager, &DbcManager::errorCantOpenDB, this,
            [this] { emit error(tr("Can't create temp files. Check permissions.")); });
}
