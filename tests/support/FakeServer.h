#pragma once

#include "FakeScript.h"

#include <QHash>
#include <QHostAddress>
#include <QList>
#include <QLoggingCategory>
#include <QMutex>
#include <QObject>
#include <QPointer>
#include <QStringList>
#include <QThread>

#include <functional>
#include <type_traits>

class FakeConnection;
class QTcpServer;
class QTcpSocket;

Q_DECLARE_LOGGING_CATEGORY(lcFakeServer)

// What the fake realm and world servers share: listening on loopback, the accepted connections
// and the scripts run on them, gates, and the record of what clients sent.
//
// A fake lives in the thread that created it and works from that thread's event loop, so that
// thread must let its loop run (QTRY_*, QSignalSpy::wait) while a client talks to it. Every
// public member may be called from any thread, so that a fake can serve from a thread of its own
// (InOwnThread) while a test in another scripts it: settings, hooks and records are kept under a
// lock, and what touches the listener or the connections runs in the fake's thread. push(),
// disconnectClient(), abortClient() and openGate() are queued there and return at once, in order;
// the others, called from another thread, return once the fake's thread has run them, so a hook
// must not wait for a thread that may be making such a call. Hooks and script calls run, and
// signals are emitted, in the fake's thread: a test in another thread records the signals with
// QueuedSignalSpy. Scripts and pushes go to the newest connection. Events are also logged at
// debug level in the category "fake_server".
class FakeServer : public QObject
{
    Q_OBJECT

public:
    explicit FakeServer(QObject *parent = nullptr);
    ~FakeServer() override;

    bool isListening() const;
    QHostAddress address() const;
    quint16 port() const;
    // Stops accepting; open connections stay.
    void stopListening();

    // Runs a script on the newest connection, after whatever it is still running.
    void push(const FakeScript &script);
    // Closes the newest connection once its pending bytes are out, or resets it at once.
    void disconnectClient();
    void abortClient();
    // Lets one waitForGate step of this name go on, now or when it is reached.
    void openGate(const QString &name);

    bool isClientConnected() const;
    // Connections accepted so far; connection indexes count from 1.
    int connectionCount() const;
    // Everything clients sent, as it came off the wire; 0 for all connections.
    QByteArray receivedBytes(int connection = 0) const;
    // Streams the fake could not decode; a correct client leaves this empty.
    QStringList protocolErrors() const;
    // One line per notable event ("realm-auth: ok TEST", ...), as eventOccurred says them.
    QStringList events() const;
    virtual void clearRecords();

signals:
    void clientConnected(int connection);
    void clientDisconnected(int connection);
    void eventOccurred(const QString &line);

protected:
    bool listenOn(const QHostAddress &address, quint16 port);
    // Spins the calling thread's event loop until the condition holds or the time is up.
    static bool waitUntil(const std::function<bool()> &condition, int timeoutMs);
    // Runs the function in the server's thread (at once when called there) and returns what it
    // returned there.
    template<class Function>
    auto inServerThread(Function function) const
    {
        if (QThread::currentThread() == thread())
            return function();
        auto *self = const_cast<FakeServer *>(this);
        using Result = decltype(function());
        if constexpr (std::is_void_v<Result>) {
            QMetaObject::invokeMethod(self, std::move(function), Qt::BlockingQueuedConnection);
        } else {
            Result result{};
            QMetaObject::invokeMethod(self, std::move(function), Qt::BlockingQueuedConnection,
                                      &result);
            return result;
        }
    }
    // A setting read or changed under the lock, from any thread.
    template<class T>
    T setting(const T &member) const
    {
        QMutexLocker locker(&m_lock);
        return member;
    }
    template<class T, class Value>
    void changeSetting(T &member, Value &&value)
    {
        QMutexLocker locker(&m_lock);
        member = std::forward<Value>(value);
    }
    virtual FakeConnection *createConnection(QTcpSocket *socket, int index) = 0;
    // "realm" or "world": the prefix of the connection events.
    virtual QString kind() const = 0;
    FakeConnection *newestConnection() const;
    void recordEvent(const QString &line);
    void recordProtocolError(const QString &message);
    // Guards what other threads may touch: the settings, the hooks and the records. Never held
    // while the fake calls out (hooks, signals, recordEvent()).
    mutable QMutex m_lock;

private:
    friend class FakeConnection;
    void acceptConnections();
    bool takeGate(const QString &name);
    void recordBytes(int connection, const QByteArray &bytes);
    void connectionClosed(FakeConnection *connection);

    // The server's thread's own.
    QTcpServer *m_listener;
    QList<QPointer<FakeConnection>> m_connections;
    QHash<QString, int> m_gates;
    // Under the lock.
    int m_accepted = 0;
    QList<QPair<int, QByteArray>> m_received;
    QStringList m_errors;
    QStringList m_events;
};
