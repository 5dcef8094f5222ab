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

#include <functional>

class FakeConnection;
class QTcpServer;
class QTcpSocket;

Q_DECLARE_LOGGING_CATEGORY(lcFakeServer)

// What the fake realm and world servers share: listening on loopback, the accepted connections
// and the scripts run on them, gates, and the record of what clients sent.
//
// A fake lives in the thread that created it and works from that thread's event loop, so a test
// must let the loop run (QTRY_*, QSignalSpy::wait) while a client talks to it. push(),
// openGate() and the record readers may be called from any thread; everything else belongs to
// the server's thread. Scripts and pushes go to the newest connection. Events are also logged
// at debug level in the category "fake_server".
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
    virtual FakeConnection *createConnection(QTcpSocket *socket, int index) = 0;
    // "realm" or "world": the prefix of the connection events.
    virtual QString kind() const = 0;
    FakeConnection *newestConnection() const;
    void recordEvent(const QString &line);
    void recordProtocolError(const QString &message);
    // Guards the records that other threads may read.
    mutable QMutex m_recordLock;

private:
    friend class FakeConnection;
    void acceptConnections();
    bool takeGate(const QString &name);
    void recordBytes(int connection, const QByteArray &bytes);
    void connectionClosed(FakeConnection *connection);

    QTcpServer *m_listener;
    QList<QPointer<FakeConnection>> m_connections;
    int m_accepted = 0;
    QHash<QString, int> m_gates;
    QList<QPair<int, QByteArray>> m_received;
    QStringList m_errors;
    QStringList m_events;
};
