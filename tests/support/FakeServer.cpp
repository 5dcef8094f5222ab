/*
 * Base of the fake servers: it owns a QTcpServer and turns each accepted socket into a
 * FakeConnection made by the subclass. Bytes, events, protocol errors and the accepted count are
 * kept under m_lock, so tests in other threads can read them. Calls that touch the listener or the
 * connections are wrapped in inServerThread or queued to the server's thread (push, openGate).
 * Gates are counters: openGate adds one opening and wakes every connection, and takeGate uses one
 * up, so an opening made before the wait still counts.
 */
#include "FakeServer.h"

#include "FakeConnection.h"
#include "TestWaits.h"

#include <QDeadlineTimer>
#include <QEventLoop>
#include <QMutexLocker>
#include <QTcpServer>
#include <QTcpSocket>
#include <QThread>
#include <QTimer>

Q_LOGGING_CATEGORY(lcFakeServer, "fake_server")

FakeServer::FakeServer(QObject *parent)
    : QObject(parent)
    , m_listener(new QTcpServer(this))
{
    connect(m_listener, &QTcpServer::newConnection, this, &FakeServer::acceptConnections);
}

FakeServer::~FakeServer()
{
    // Connections are children; silence their goodbyes so nothing reaches a half-destroyed
    // server.
    for (const QPointer<FakeConnection> &connection : qAsConst(m_connections)) {
        if (connection)
            connection->disconnect(this);
    }
}

bool FakeServer::isListening() const
{
    return inServerThread([this] { return m_listener->isListening(); });
}

QHostAddress FakeServer::address() const
{
    return inServerThread([this] { return m_listener->serverAddress(); });
}

quint16 FakeServer::port() const
{
    return inServerThread([this] { return m_listener->serverPort(); });
}

void FakeServer::stopListening()
{
    inServerThread([this] { m_listener->close(); });
}

bool FakeServer::listenOn(const QHostAddress &address, quint16 port)
{
    return inServerThread([this, address, port] {
        // Closing first lets listenOn move to another address or port; a failed bind returns false
        // and leaves the server not listening.
        if (m_listener->isListening())
            m_listener->close();
        return m_listener->listen(address, port);
    });
}

void FakeServer::acceptConnections()
{
    // Connections delete themselves when their client goes; forget them.
    m_connections.removeAll(QPointer<FakeConnection>());
    // Loops because one newConnection signal can stand for several pending sockets.
    while (QTcpSocket *socket = m_listener->nextPendingConnection()) {
        int index = 0;
        {
            QMutexLocker locker(&m_lock);
            // Taken under the lock because connectionCount reads it from other threads. Indexes
            // start at 1, which leaves 0 free to mean every connection in receivedBytes.
            index = ++m_accepted;
        }
        FakeConnection *connection = createConnection(socket, index);
        m_connections.append(connection);
        recordEvent(QStringLiteral("%1-connection: %2 from %3")
                        .arg(kind(), QString::number(index), socket->peerAddress().toString()));
        // The connection is stored, recorded and announced before start(), so it is known before
        // any of its steps run.
        emit clientConnected(index);
        connection->start();
    }
}

bool FakeServer::waitUntil(const std::function<bool()> &condition, int timeoutMs)
{
    // The deadline is scaled by TestWaits::scaled. The condition is checked before the deadline,
    // so a condition that holds when time runs out still returns true.
    QDeadlineTimer deadline(TestWaits::scaled(timeoutMs));
    QEventLoop loop;
    QTimer tick;
    // The 5 ms tick quits the nested loop, so the condition is checked again at least that often
    // even when no other event arrives.
    tick.setInterval(5);
    connect(&tick, &QTimer::timeout, &loop, &QEventLoop::quit);
    tick.start();
    while (!condition()) {
        if (deadline.hasExpired())
            return false;
        loop.exec();
    }
    return true;
}

FakeConnection *FakeServer::newestConnection() const
{
    // The newest connection is the last one appended. It can be null if it has deleted itself,
    // because dead entries are removed only when a new client is accepted.
    return m_connections.isEmpty() ? nullptr : m_connections.last().data();
}

void FakeServer::push(const FakeScript &script)
{
    // From another thread, a copy of the script is queued to the server's thread and the call
    // returns at once.
    if (QThread::currentThread() != thread()) {
        QMetaObject::invokeMethod(
            this, [this, script] { push(script); }, Qt::QueuedConnection);
        return;
    }
    // Only the newest connection gets pushed scripts; older connections are never chosen.
    FakeConnection *connection = newestConnection();
    if (!connection || !connection->isOpen()) {
        qCWarning(lcFakeServer) << "Nothing to push to: no client is connected";
        return;
    }
    connection->run(script);
}

void FakeServer::disconnectClient()
{
    push(FakeScript().close());
}

void FakeServer::abortClient()
{
    push(FakeScript().abort());
}

void FakeServer::openGate(const QString &name)
{
    if (QThread::currentThread() != thread()) {
        QMetaObject::invokeMethod(
            this, [this, name] { openGate(name); }, Qt::QueuedConnection);
        return;
    }
    // Counted before waking the connections, so a connection that checks takeGate inside
    // gateOpened finds the opening.
    ++m_gates[name];
    // Iterates a copy so that m_connections can change during the gateOpened calls.
    const QList<QPointer<FakeConnection>> connections = m_connections;
    for (const QPointer<FakeConnection> &connection : connections) {
        if (connection)
            connection->gateOpened();
    }
}

bool FakeServer::takeGate(const QString &name)
{
    auto it = m_gates.find(name);
    // An unknown name returns false without creating a counter.
    if (it == m_gates.end() || it.value() <= 0)
        return false;
    --it.value();
    return true;
}

bool FakeServer::isClientConnected() const
{
    return inServerThread([this] {
        FakeConnection *connection = newestConnection();
        return connection && connection->isOpen();
    });
}

int FakeServer::connectionCount() const
{
    QMutexLocker locker(&m_lock);
    // Counts every connection ever accepted, closed ones included.
    return m_accepted;
}

void FakeServer::recordBytes(int connection, const QByteArray &bytes)
{
    QMutexLocker locker(&m_lock);
    m_received.append(qMakePair(connection, bytes));
}

QByteArray FakeServer::receivedBytes(int connection) const
{
    QMutexLocker locker(&m_lock);
    QByteArray bytes;
    for (const auto &chunk : m_received) {
        // Connection 0 joins the chunks of every connection in the order they arrived.
        if (connection == 0 || chunk.first == connection)
            bytes.append(chunk.second);
    }
    return bytes;
}

void FakeServer::recordEvent(const QString &line)
{
    {
        QMutexLocker locker(&m_lock);
        m_events.append(line);
    }
    qCDebug(lcFakeServer).noquote() << line;
    // Emitted after the lock is released, so a slot may read the records.
    emit eventOccurred(line);
}

void FakeServer::recordProtocolError(const QString &message)
{
    {
        QMutexLocker locker(&m_lock);
        m_errors.append(message);
    }
    qCWarning(lcFakeServer).noquote() << "Protocol error:" << message;
    emit eventOccurred(QStringLiteral("error: ") + message);
}

QStringList FakeServer::protocolErrors() const
{
    QMutexLocker locker(&m_lock);
    return m_errors;
}

QStringList FakeServer::events() const
{
    QMutexLocker locker(&m_lock);
    return m_events;
}

void FakeServer::clearRecords()
{
    QMutexLocker locker(&m_lock);
    // m_accepted and the gate counters are kept, so connection indexes keep rising after a clear.
    m_received.clear();
    m_errors.clear();
    m_events.clear();
}

void FakeServer::connectionClosed(FakeConnection *connection)
{
    // The connection stays in m_connections until it is gone and acceptConnections prunes it.
    recordEvent(
        QStringLiteral("%1-disconnected: %2").arg(kind(), QString::number(connection->index())));
    emit clientDisconnected(connection->index());
}
