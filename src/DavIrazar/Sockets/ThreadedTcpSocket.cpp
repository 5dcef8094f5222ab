#include "ThreadedTcpSocket.h"

#include <QThread>

ThreadedTcpSocket::ThreadedTcpSocket()
    : m_thread(new QThread)
{
    m_thread->setObjectName(QStringLiteral("TcpSocketThread"));
    moveToThread(m_thread);
    // The socket must die in its own thread: once the thread's loop has ended, the deferred
    // delete posted here is run by the thread itself before it exits.
    connect(m_thread, &QThread::finished, this, &QObject::deleteLater, Qt::DirectConnection);
    connect(
        this, &QAbstractSocket::stateChanged, this,
        [this](QAbstractSocket::SocketState state) { m_state.store(state); }, Qt::DirectConnection);
    m_thread->start(QThread::LowPriority);
}

ThreadedTcpSocket::~ThreadedTcpSocket()
{
    // Close while this is still a whole ThreadedTcpSocket: the base destructor would otherwise
    // report the state change to connections that expect the derived object.
    abort();
    m_state.store(QAbstractSocket::UnconnectedState);
}

void ThreadedTcpSocket::stopThread()
{
    // The thread object outlives the socket; the owner deletes it after the wait.
    QThread *thread = m_thread;
    thread->quit();
    thread->wait();
    delete thread;
}

void ThreadedTcpSocket::writeLater(const QByteArray &data)
{
    QMetaObject::invokeMethod(
        this, [this, data] { writeSlot(data); }, Qt::QueuedConnection);
}

void ThreadedTcpSocket::openConnectionLater(const QString &hostName, quint16 port)
{
    QMetaObject::invokeMethod(
        this, [this, hostName, port] { openConnection(hostName, port); }, Qt::QueuedConnection);
}

void ThreadedTcpSocket::closeConnectionLater()
{
    QMetaObject::invokeMethod(this, &ThreadedTcpSocket::closeConnection, Qt::QueuedConnection);
}

void ThreadedTcpSocket::abortConnectionLater()
{
    QMetaObject::invokeMethod(this, &ThreadedTcpSocket::abortConnection, Qt::QueuedConnection);
}

void ThreadedTcpSocket::openConnection(const QString &hostName, ushort port)
{
    // A socket that is not unconnected cannot connect. The old connection ends here, before the
    // number changes, so whatever it raises while it ends is told apart from the new one's.
    if (state() != QAbstractSocket::UnconnectedState) {
        disconnectFromHost();
        if (state() != QAbstractSocket::UnconnectedState)
            abort();
    }
    ++m_connection;
    connectToHost(hostName, port, QIODevice::ReadWrite, QAbstractSocket::AnyIPProtocol);
}

void ThreadedTcpSocket::closeConnection()
{
    disconnectFromHost();
}

void ThreadedTcpSocket::abortConnection()
{
    abort();
}

void ThreadedTcpSocket::writeSlot(const QByteArray &data)
{
    write(data);
}
