#pragma once

#include <QHash>
#include <QMutex>
#include <QObject>
#include <QSet>
#include <QString>

class ServerData;

// Stands in for the name-resolution handler: answers the name requests of a cache at once, in
// the asking thread, so lookups of unknown senders never sit out the 3 s time-out. Usable from
// tests, fuzzers and console tools; the network thread need not run.
class StandInNameResolver : public QObject
{
    Q_OBJECT
public:
    explicit StandInNameResolver(ServerData *cache, QObject *parent = nullptr);

    // Fills the cache without any request, as earlier name replies would have.
    static void prefill(ServerData *cache, const QHash<quint64, QString> &names);
    // What an unset guid is answered with.
    static QString defaultName(quint64 guid);

    void setName(quint64 guid, const QString &name);
    // Never answered: lookups of this guid run into the time-out.
    void setSilent(quint64 guid);
    // Answers only at every n-th request of a guid, so that several waiters can line up first.
    void setAnswerEvery(int requests);

    int requestCount(quint64 guid) const;
    int requestCount() const;
    // Counting starts again, as for a new resolver: a long-lived one forgets the guids it saw.
    void forgetRequests();

private:
    void onPlayerNameUnknown(qulonglong guid);

    ServerData *m_cache;
    mutable QMutex m_lock;
    QHash<quint64, QString> m_names;
    QSet<quint64> m_silent;
    QHash<quint64, int> m_requests;
    int m_answerEvery = 1;
};
