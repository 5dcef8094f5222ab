#include "SyncNetworkAccessManager.h"

#include "Logger/Log.h"
#include "Logger/LogCategories.h"
#include "UnsentReply.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QEventLoop>
#include <QList>
#include <QMutexLocker>
#include <QTimer>

namespace {

// The live managers, so the application's end reaches each of them; guarded by liveLock().
QMutex &liveLock()
{
    static QMutex mutex;
    return mutex;
}

// Built on first use and never freed: a manager may be destroyed while static destructors run.
QList<SyncNetworkAccessManager *> &liveManagers()
{
    static auto *managers = new QList<SyncNetworkAccessManager *>;
    return *managers;
}

bool s_quitConnected = false;
bool s_quitting = false;

} // namespace

SyncNetworkAccessManager::SyncNetworkAccessManager()
    : QNetworkAccessManager(nullptr)
    , m_ownerThread(QThread::currentThread())
{
    m_thread.setObjectName(QStringLiteral("SyncNetworkAccessManager"));
    QMutexLocker locker(&liveLock());
    liveManagers().append(this);
    if (!s_quitConnected) {
        if (QCoreApplication *application = QCoreApplication::instance()) {
            s_quitConnected = true;
            QObject::connect(application, &QCoreApplication::aboutToQuit, application,
                             [] { finishAll(); });
        }
    }
    if (s_quitting) {
        // Made after the application's end began: it never starts a thread.
        m_ended = true;
        return;
    }
    m_thread.start(QThread::LowPriority);
    moveToThread(&m_thread);
}

SyncNetworkAccessManager::~SyncNetworkAccessManager()
{
    {
        QMutexLocker locker(&liveLock());
        liveManagers().removeOne(this);
    }
    if (!finish()) {
        // Destroying a running thread would end the process; waiting is the lesser harm.
        TLOG_WARNING(LogCat::Api) << "Waiting for the request thread to end";
        m_thread.wait();
    }
}

QNetworkReply *SyncNetworkAccessManager::get(const QNetworkRequest &request)
{
    return call("getImpl", GetOperation, request, QByteArray());
}

QNetworkReply *SyncNetworkAccessManager::post(const QNetworkRequest &request,
                                              const QByteArray &data)
{
    return call("postByteArrayDataImpl", PostOperation, request, data);
}

QNetworkReply *SyncNetworkAccessManager::put(const QNetworkRequest &request, const QByteArray &data)
{
    return call("putByteArrayDataImpl", PutOperation, request, data);
}

bool SyncNetworkAccessManager::finish(unsigned long waitMsecs)
{
    if (QThread::currentThread() == &m_thread) {
        TLOG_CRITICAL(LogCat::Api) << "The request thread cannot end itself";
        return false;
    }
    m_ended = true;
    if (!m_thread.isRunning())
        return true;
    // A call in progress stops waiting for its reply now; one not yet issued sees m_ended.
    QMetaObject::invokeMethod(
        this,
        [this] {
            if (m_waitLoop)
                m_waitLoop->quit();
        },
        Qt::QueuedConnection);
    const QDeadlineTimer deadline(qint64(waitMsecs) + ReplyTimeoutMs);
    if (!m_callLock.tryLock(int(qMax<qint64>(0, deadline.remainingTime())))) {
        TLOG_WARNING(LogCat::Api) << "A request did not end in time; the request thread stays";
        return false;
    }
    if (thread() == &m_thread) {
        QThread *const owner = m_ownerThread;
        QMetaObject::invokeMethod(
            this, [this, owner] { moveToThread(owner); }, Qt::BlockingQueuedConnection);
    }
    m_thread.quit();
    const bool ended = m_thread.wait(deadline);
    m_callLock.unlock();
    if (!ended) {
        TLOG_WARNING(LogCat::Api) << "The request thread did not end in time";
    }
    return ended;
}

void SyncNetworkAccessManager::getImpl()
{
    m_reply = QNetworkAccessManager::get(m_request);
    waitForReply(m_reply);
}

void SyncNetworkAccessManager::postByteArrayDataImpl()
{
    m_reply = QNetworkAccessManager::post(m_request, m_data);
    waitForReply(m_reply);
}

void SyncNetworkAccessManager::putByteArrayDataImpl()
{
    m_reply = QNetworkAccessManager::put(m_request, m_data);
    waitForReply(m_reply);
}

QNetworkReply *SyncNetworkAccessManager::call(const char *slot, Operation operation,
                                              const QNetworkRequest &request,
                                              const QByteArray &data)
{
    if (QThread::currentThread() == &m_thread) {
        // A blocking call into this thread would wait for itself.
        TLOG_CRITICAL(LogCat::Api) << "A synchronous request was made in the request thread";
        return new UnsentReply(operation, request, QNetworkReply::UnknownNetworkError,
                               QStringLiteral("Request made in the request thread itself"));
    }
    QMutexLocker locker(&m_callLock);
    if (m_ended) {
        return new UnsentReply(operation, request, QNetworkReply::UnknownNetworkError,
                               QStringLiteral("The request thread has ended"));
    }
    m_request = request;
    m_data = data;
    m_reply = nullptr;
    QMetaObject::invokeMethod(this, slot, Qt::BlockingQueuedConnection);
    QNetworkReply *const reply = m_reply;
    m_reply = nullptr;
    m_request = QNetworkRequest();
    m_data.clear();
    if (!reply) {
        return new UnsentReply(operation, request, QNetworkReply::UnknownNetworkError,
                               QStringLiteral("The request thread has ended"));
    }
    return reply;
}

void SyncNetworkAccessManager::waitForReply(QNetworkReply *reply)
{
    // Finished already, or the end has begun: no wait.
    if (!reply->isFinished() && !m_ended) {
        QEventLoop loop;
        QTimer timer;
        timer.setSingleShot(true);
        // A coarse timer may fire up to 5 % early; the bound is a promise to the service.
        timer.setTimerType(Qt::PreciseTimer);
        connect(&timer, &QTimer::timeout, &loop, &QEventLoop::quit);
        connect(this, &QNetworkAccessManager::finished, &loop,
                [&loop, reply](QNetworkReply *ended) {
                    if (ended == reply)
                        loop.quit();
                });
        timer.start(ReplyTimeoutMs);
        m_waitLoop = &loop;
        loop.exec();
        m_waitLoop = nullptr;
        timer.stop();
    }
    // Tested after the loop: a reply that ended with the time-out keeps its own result.
    if (!reply->isFinished())
        reply->abort();
}

void SyncNetworkAccessManager::finishAll()
{
    QMutexLocker locker(&liveLock());
    s_quitting = true;
    const QList<SyncNetworkAccessManager *> managers = liveManagers();
    for (SyncNetworkAccessManager *manager : managers)
        manager->finish();
}
