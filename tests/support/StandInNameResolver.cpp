/*
 * Answers a cache's unknown-name requests directly, in the requesting thread, by adding a name
 * back into the cache. Requests are counted per guid. Silent guids get no answer, and neither do
 * counts that are not a multiple of m_answerEvery. Otherwise the guid gets its set name or
 * defaultName(). A mutex guards the state because requests arrive from whichever thread does the
 * lookup.
 */
#include "StandInNameResolver.h"

#include "ServerData.h"

#include <QMutexLocker>

StandInNameResolver::StandInNameResolver(ServerData *cache, QObject *parent)
    : QObject(parent)
    , m_cache(cache)
{
    // Direct: the request is emitted by the blocked lookup right before it waits, and the
    // answer is already subscribed to, so it is announced into the wait at once.
    connect(cache, &ServerData::playerNameUnknown, this, &StandInNameResolver::onPlayerNameUnknown,
            Qt::DirectConnection);
}

void StandInNameResolver::prefill(ServerData *cache, const QHash<quint64, QString> &names)
{
    for (auto it = names.cbegin(); it != names.cend(); ++it)
        cache->addPlayerName(it.key(), it.value());
}

QString StandInNameResolver::defaultName(quint64 guid)
{
    return QStringLiteral("Player") + QString::number(guid);
}

void StandInNameResolver::setName(quint64 guid, const QString &name)
{
    QMutexLocker locker(&m_lock);
    m_names.insert(guid, name);
    // Giving a guid a name also takes it off the silent list.
    m_silent.remove(guid);
}

void StandInNameResolver::setSilent(quint64 guid)
{
    QMutexLocker locker(&m_lock);
    m_silent.insert(guid);
}

void StandInNameResolver::setAnswerEvery(int requests)
{
    QMutexLocker locker(&m_lock);
    // Values below 1 become 1, so the modulo in onPlayerNameUnknown() never divides by zero.
    m_answerEvery = qMax(1, requests);
}

int StandInNameResolver::requestCount(quint64 guid) const
{
    QMutexLocker locker(&m_lock);
    return m_requests.value(guid);
}

int StandInNameResolver::requestCount() const
{
    QMutexLocker locker(&m_lock);
    int total = 0;
    for (int count : m_requests)
        total += count;
    return total;
}

void StandInNameResolver::forgetRequests()
{
    QMutexLocker locker(&m_lock);
    m_requests.clear();
}

void StandInNameResolver::onPlayerNameUnknown(qulonglong guid)
{
    QString name;
    {
        QMutexLocker locker(&m_lock);
        // Every request is counted, even unanswered ones. With every 3, requests 1 and 2 get
        // nothing and request 3 is answered.
        const int count = ++m_requests[guid];
        if (m_silent.contains(guid) || count % m_answerEvery != 0)
            return;
        name = m_names.value(guid, defaultName(guid));
    }
    // Called after the lock is released, so the cache's work runs without holding m_lock.
    m_cache->addPlayerName(guid, name);
}
