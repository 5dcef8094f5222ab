#include "TwinMgr.h"

#include "Logger/Log.h"
#include "Logger/LogCategories.h"

#include <QMutexLocker>

namespace {

// Set while a backend factory runs in this thread: a backend constructor that constructs a
// frontend would wait for the registry's lock forever.
thread_local bool t_inFactory = false;

// The backend is deleted in its own thread, after every event posted to it before.
void deleteBackendLater(TwinObject *backend)
{
    backend->deleteLater();
}

} // namespace

std::atomic<TwinMgr *> TwinMgr::s_registry{nullptr};

TwinMgr::TwinMgr() = default;

// Backends still alive belong to their frontends and are left alone.
TwinMgr::~TwinMgr()
{
    TwinMgr *self = this;
    s_registry.compare_exchange_strong(self, nullptr);
}

TwinMgr *TwinMgr::instance()
{
    return Singleton<TwinMgr>::instance();
}

void TwinMgr::recordFrontend(const QString &twinName, const char *className)
{
    TLOG_DEBUG_NOFN(LogCat::Twins).noquote()
        << QString::asprintf("Register Frontend object: type = %s, name = \"%s\"", className,
                             twinName.toUtf8().constData());
    QMutexLocker locker(&m_lock);
    s_registry.store(this, std::memory_order_release);
    m_names[twinName].frontendClass = QString::fromLatin1(className);
}

void TwinMgr::recordBackend(const QString &twinName, const char *className, Factory factory)
{
    TLOG_DEBUG_NOFN(LogCat::Twins).noquote()
        << QString::asprintf("Register Backend object: type = %s, name = \"%s\"", className,
                             twinName.toUtf8().constData());
    QMutexLocker locker(&m_lock);
    m_names[twinName].backendClass = QString::fromLatin1(className);
    m_factories.insert(twinName, factory);
}

QSharedPointer<TwinObject> TwinMgr::backendFor(const QString &twinName, bool *made)
{
    *made = false;
    TwinMgr *registry = s_registry.load(std::memory_order_acquire);
    return registry ? registry->createBackend(twinName, made) : QSharedPointer<TwinObject>();
}

QSharedPointer<TwinObject> TwinMgr::createBackend(const QString &twinName, bool *made)
{
    *made = false;
    if (t_inFactory) {
        TLOG_CRITICAL(LogCat::Twins)
            << "A backend constructor constructed a frontend of" << twinName
            << "; construct it in threadedConstructor() instead";
        Q_ASSERT_X(false, "TwinMgr::createBackend",
                   "frontend constructed by a backend constructor");
        return QSharedPointer<TwinObject>();
    }
    QMutexLocker locker(&m_lock);

    // Promotion succeeds only while a strong reference exists, so a backend whose last frontend
    // is going away in another thread right now is never handed out again.
    const auto live = m_liveBackends.constFind(twinName);
    if (live != m_liveBackends.constEnd()) {
        QSharedPointer<TwinObject> backend = live.value().toStrongRef();
        if (backend)
            return backend;
    }

    const auto factory = m_factories.constFind(twinName);
    if (factory == m_factories.constEnd())
        return QSharedPointer<TwinObject>();

    t_inFactory = true;
    TwinObject *object = (this->*factory.value())();
    t_inFactory = false;

    QSharedPointer<TwinObject> backend;
    if (object)
        backend = QSharedPointer<TwinObject>(object, &deleteBackendLater);
    m_liveBackends.insert(twinName, backend.toWeakRef());
    *made = !backend.isNull();
    return backend;
}
