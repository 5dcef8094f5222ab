#include "ServerData.h"

#include "Logger/Log.h"
#include "Logger/LogCategories.h"
#include "SharedSessionObjects.h"
#include "Utilities/ThreadedEventLoop.h"

#include <QMutexLocker>
#include <QThread>
#include <QTimer>

namespace {
const QString s_unknownName = QStringLiteral("?????");
const QString s_errorName = QStringLiteral("ERROR");
constexpr quint64 s_playerGuidLimit = (quint64(1) << 48) - 1;
} // namespace

ServerData::ServerData(QObject *parent)
    : QObject(parent)
    , m_names(maxNames)
    , m_overdue(maxNames)
{
    m_clock.start();
    moveToThread(networkThread());
}

bool ServerData::isPlayerGuid(quint64 guid)
{
    return guid >= 1 && guid <= s_playerGuidLimit;
}

QString ServerData::playerNameByGuid(quint64 guid)
{
    TLOG_DEBUG(LogCat::Default) << "Synchronous call from thread" << QThread::currentThread();
    if (!isPlayerGuid(guid)) {
        TLOG_CRITICAL(LogCat::Default) << "Not a player guid:" << guid;
        return s_errorName;
    }
    const QString cached = cachedPlayerName(guid);
    if (!cached.isNull())
        return cached;
    return waitForPlayerName(guid);
}

const QString &ServerData::unknownName()
{
    return s_unknownName;
}

void ServerData::askPlayerName(quint64 guid)
{
    emit playerNameUnknown(guid);
}

void ServerData::markNameOverdue(quint64 guid)
{
    QMutexLocker locker(&m_lock);
    // A name that came as the wait ran out settles it.
    if (m_names.contains(guid))
        return;
    // The request that ran out is a whole wait old: the next line may ask again at once.
    m_overdue.insert(guid, new qint64(m_clock.elapsed()), 1);
}

bool ServerData::askAgainIfOverdue(quint64 guid)
{
    {
        QMutexLocker locker(&m_lock);
        qint64 *askAgainAt = m_overdue.object(guid);
        if (!askAgainAt)
            return false;
        const qint64 now = m_clock.elapsed();
        if (now < *askAgainAt)
            return true;
        *askAgainAt = now + nameWaitMsecs;
    }
    emit playerNameUnknown(guid);
    return true;
}

QString ServerData::cachedPlayerName(quint64 guid)
{
    QMutexLocker locker(&m_lock);
    // Copied while the lock is held: the entry may be evicted the moment it is released.
    const QString *name = m_names.object(guid);
    return name ? QString(*name) : QString();
}

QString ServerData::waitForPlayerName(quint64 guid)
{
    QString result;
    ThreadedEventLoop loop;
    QTimer timer;
    timer.setSingleShot(true);
    timer.setTimerType(Qt::PreciseTimer);
    timer.setInterval(nameWaitMsecs);
    timer.moveToThread(loop.thread());

    // Both reactions run in the loop's private thread; the first one that runs decides.
    connect(this, &ServerData::playerNameAdded, &loop,
            [&result, &timer, &loop, guid](qulonglong addedGuid, const QString &name) {
                if (addedGuid != guid || !result.isNull())
                    return;
                result = name;
                timer.stop();
                loop.quit();
            });
    connect(&timer, &QTimer::timeout, &loop, [&result, &loop] {
        if (!result.isNull())
            return;
        TLOG_CRITICAL(LogCat::Default) << "Resolve player name request aborted by timeout";
        result = s_unknownName;
        loop.quit();
    });
    // The timer belongs to the private thread, so it is started there once the thread runs; an
    // answer delivered first leaves it stopped.
    QMetaObject::invokeMethod(
        &timer,
        [&result, &timer] {
            if (result.isNull())
                timer.start();
        },
        Qt::QueuedConnection);

    // An answer that landed between the miss and the subscription above would never be
    // announced again.
    const QString cached = cachedPlayerName(guid);
    if (!cached.isNull())
        return cached;

    emit playerNameUnknown(guid);
    loop.exec();
    return result;
}

void ServerData::addPlayerName(qulonglong guid, QString name)
{
    {
        QMutexLocker locker(&m_lock);
        m_names.insert(guid, new QString(name), 1);
        m_overdue.remove(guid);
    }
    emit playerNameAdded(guid, name);
}

void ServerData::clearCache()
{
    QMutexLocker locker(&m_lock);
    m_names.clear();
    m_overdue.clear();
}
