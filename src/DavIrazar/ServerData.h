#pragma once

#include <QCache>
#include <QElapsedTimer>
#include <QMutex>
#include <QObject>
#include <QString>

// The process-wide cache of player names by guid. A decoder that needs a sender's name asks it
// synchronously; on a miss the call blocks (at most nameWaitMsecs) while the name-resolution
// handler, in another thread, asks the server.
class ServerData : public QObject
{
    Q_OBJECT
public:
    static constexpr int maxNames = 100;
    static constexpr int nameWaitMsecs = 3000;

    // Moves itself into the shared network thread, so it must have no parent there.
    explicit ServerData(QObject *parent = nullptr);

    // Non-zero with the high 16 bits clear.
    static bool isPlayerGuid(quint64 guid);

    // The name, "ERROR" for a guid that is not a player's, or "?????" when no answer came in
    // time. Called directly in the caller's thread; never from the network thread or the
    // resolution handler's thread, whose answers could not be processed during the wait.
    QString playerNameByGuid(quint64 guid);

    // The placeholder for a name that did not come in time.
    static const QString &unknownName();
    // Any thread, never waits: the cached name, or a null string on a miss.
    QString cachedPlayerName(quint64 guid);
    // Any thread, never waits: asks the resolution handler for the name; playerNameAdded
    // announces it once it is in the cache.
    void askPlayerName(quint64 guid);
    // Any thread: a wait for the guid's name ran out. Remembered apart from the names (a lookup
    // still misses) until a name comes for it or the cache is cleared at the end of the stay,
    // so that later lines of that sender need not wait again.
    void markNameOverdue(quint64 guid);
    // Any thread, never waits: true when a wait for the guid's name ran out and no name came
    // since. Then asks the resolution handler once more, with no one waiting, when its last
    // request is a whole wait old, so that a name the server gives later is still learnt,
    // while a sender the server never names costs at most one request per wait.
    bool askAgainIfOverdue(quint64 guid);

public slots:
    void addPlayerName(qulonglong guid, QString name);
    void clearCache();

signals:
    void playerNameUnknown(qulonglong);
    void playerNameAdded(qulonglong, QString);

private:
    QString waitForPlayerName(quint64 guid);

    QCache<quint64, QString> m_names;
    // Per guid whose wait ran out: when (on m_clock) a request may go out again. Bounded like
    // the names: a sender dropped from it waits once more.
    QCache<quint64, qint64> m_overdue;
    QElapsedTimer m_clock;
    // Exclusive even for lookups: a hit reorders the cache.
    QMutex m_lock;
};
