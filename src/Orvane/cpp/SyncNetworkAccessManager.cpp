#include "SyncNetworkAccessManager.h"

#include "EndedReply.h"
#include "Logger/Log.h"
#include "Logger/LogCategories.h"

#include <QAuthenticator>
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

// What Qt holds of a body before the manager takes it off the reply: Qt reads no further from
// the connection until it has been taken.
constexpr qint64 kReadChunkBytes = 64 * 1024;

bool s_quitConnected = false;
bool s_quitting = false;

// The request as it goes out: its address without user information, and asking for the answer
// uncompressed (a header of one's own also keeps Qt from inflating anything on its own).
QNetworkRequest requestToSend(const QNetworkRequest &request)
{
    QNetworkRequest sent = request;
    QUrl address = request.url();
    address.setUserInfo(QString());
    sent.setUrl(address);
    sent.setRawHeader("Accept-Encoding", "identity");
    return sent;
}

// The coding a compressed answer names; empty for one that is not compressed.
QByteArray compressedCoding(const QNetworkReply &reply)
{
    const QByteArray coding = reply.rawHeader("Content-Encoding").trimmed();
    return coding.isEmpty() || coding.compare("identity", Qt::CaseInsensitive) == 0 ? QByteArray()
                                                                                    : coding;
}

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
    connect(this, &QNetworkAccessManager::authenticationRequired, this,
            &SyncNetworkAccessManager::giveCredentials);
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

QNetworkReply *SyncNetworkAccessManager::get(const QNetworkRequest &request, qint64 maxBodyBytes)
{
    return call("getImpl", GetOperation, request, QByteArray(), maxBodyBytes);
}

QNetworkReply *SyncNetworkAccessManager::post(const QNetworkRequest &request,
                                              const QByteArray &data, qint64 maxBodyBytes)
{
    return call("postByteArrayDataImpl", PostOperation, request, data, maxBodyBytes);
}

QNetworkReply *SyncNetworkAccessManager::put(const QNetworkRequest &request, const QByteArray &data,
                                             qint64 maxBodyBytes)
{
    return call("putByteArrayDataImpl", PutOperation, request, data, maxBodyBytes);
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
    m_reply = waitForReply(QNetworkAccessManager::get(m_request));
}

void SyncNetworkAccessManager::postByteArrayDataImpl()
{
    m_reply = waitForReply(QNetworkAccessManager::post(m_request, m_data));
}

void SyncNetworkAccessManager::putByteArrayDataImpl()
{
    m_reply = waitForReply(QNetworkAccessManager::put(m_request, m_data));
}

void SyncNetworkAccessManager::giveCredentials(QNetworkReply *reply, QAuthenticator *authenticator)
{
    Q_UNUSED(reply)
    // Asked again, the service refused them: left unanswered, the reply fails instead of asking
    // for ever. A user name without a password is given as it is, as Qt gave it from the address.
    if (m_credentialsGiven || m_user.isEmpty())
        return;
    m_credentialsGiven = true;
    authenticator->setUser(m_user);
    authenticator->setPassword(m_password);
}

QNetworkReply *SyncNetworkAccessManager::call(const char *slot, Operation operation,
                                              const QNetworkRequest &request,
                                              const QByteArray &data, qint64 maxBodyBytes)
{
    const QNetworkRequest sent = requestToSend(request);
    if (QThread::currentThread() == &m_thread) {
        // A blocking call into this thread would wait for itself.
        TLOG_CRITICAL(LogCat::Api) << "A synchronous request was made in the request thread";
        return new EndedReply(operation, sent, QNetworkReply::UnknownNetworkError,
                              QStringLiteral("Request made in the request thread itself"));
    }
    QMutexLocker locker(&m_callLock);
    if (m_ended) {
        return new EndedReply(operation, sent, QNetworkReply::UnknownNetworkError,
                              QStringLiteral("The request thread has ended"));
    }
    m_request = sent;
    m_data = data;
    m_maxBodyBytes = maxBodyBytes;
    m_user = request.url().userName(QUrl::FullyDecoded);
    m_password = request.url().password(QUrl::FullyDecoded);
    m_credentialsGiven = false;
    m_reply = nullptr;
    m_callerThread = QThread::currentThread();
    QMetaObject::invokeMethod(this, slot, Qt::BlockingQueuedConnection);
    QNetworkReply *const reply = m_reply;
    m_reply = nullptr;
    m_callerThread = nullptr;
    m_request = QNetworkRequest();
    m_data.clear();
    m_user.clear();
    m_password.clear();
    if (!reply) {
        return new EndedReply(operation, sent, QNetworkReply::UnknownNetworkError,
                              QStringLiteral("The request thread has ended"));
    }
    return reply;
}

QNetworkReply *SyncNetworkAccessManager::waitForReply(QNetworkReply *reply)
{
    const qint64 maxBodyBytes = m_maxBodyBytes;
    // The body is taken off the reply as it comes, a chunk at a time, until the answer ends or
    // shows that it is not to be read: compressed, or passing the bound (by the length it
    // announces, or by what has come). Nothing past the bound is kept, and Qt reads little past
    // it from the connection.
    reply->setReadBufferSize(kReadChunkBytes);
    QByteArray body;
    QString refusal;
    const auto takeBody = [reply, maxBodyBytes, &body, &refusal] {
        if (!refusal.isEmpty())
            return;
        const QByteArray coding = compressedCoding(*reply);
        if (!coding.isEmpty()) {
            // Named by the service: shown as Latin-1 text, and not at any length.
            refusal = QStringLiteral("The answer is compressed (%1); only uncompressed answers "
                                     "are read")
                          .arg(QString::fromLatin1(coding.left(32)));
            return;
        }
        bool announced = false;
        const qint64 length =
            reply->header(QNetworkRequest::ContentLengthHeader).toLongLong(&announced);
        if ((announced && length > maxBodyBytes)
            || body.size() + reply->bytesAvailable() > maxBodyBytes) {
            refusal = QStringLiteral("The answer is larger than %1 bytes; the rest was not read")
                          .arg(maxBodyBytes);
            return;
        }
        body += reply->readAll();
    };
    takeBody();
    // Finished already, refused already, or the end has begun: no wait.
    if (!reply->isFinished() && refusal.isEmpty() && !m_ended) {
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
        const auto takeOrRefuse = [&loop, &takeBody, &refusal] {
            takeBody();
            if (!refusal.isEmpty())
                loop.quit();
        };
        connect(reply, &QNetworkReply::metaDataChanged, &loop, takeOrRefuse);
        connect(reply, &QNetworkReply::readyRead, &loop, takeOrRefuse);
        timer.start(ReplyTimeoutMs);
        m_waitLoop = &loop;
        loop.exec();
        m_waitLoop = nullptr;
        timer.stop();
    }
    takeBody();
    QNetworkReply *ended = nullptr;
    if (!refusal.isEmpty()) {
        // Made before the abort: it keeps the status and headers as the answer gave them.
        ended = new EndedReply(*reply, QNetworkReply::UnknownContentError, refusal);
    }
    // Tested after the loop: a reply that ended with the time-out keeps its own result.
    if (!reply->isFinished())
        reply->abort();
    if (!ended)
        ended = new EndedReply(*reply, body);
    reply->deleteLater();
    // Left this thread's, the caller's deleteLater() would be posted here, where finish() may
    // have ended the loop by then (a call cut short), and would never run.
    ended->moveToThread(m_callerThread);
    return ended;
}

void SyncNetworkAccessManager::finishAll()
{
    QMutexLocker locker(&liveLock());
    s_quitting = true;
    const QList<SyncNetworkAccessManager *> managers = liveManagers();
    for (SyncNetworkAccessManager *manager : managers)
        manager->finish();
}
