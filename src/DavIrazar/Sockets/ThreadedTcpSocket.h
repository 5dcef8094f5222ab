#pragma once

#include <QAbstractSocket>
#include <QTcpSocket>

#include <atomic>

class QThread;

// A TCP socket that lives in a thread of its own: connecting, writing, closing and reading all
// happen there. Other threads reach it only through the ...Later calls and read its state
// through the atomic mirror.
class ThreadedTcpSocket : public QTcpSocket
{
    Q_OBJECT
public:
    ThreadedTcpSocket();
    ~ThreadedTcpSocket() override;

    // Quits the thread's event loop and waits for the thread to end; the socket is then deleted
    // in its own thread. Called once, by the owner, from another thread.
    void stopThread();
    void writeLater(const QByteArray &data);
    void openConnectionLater(const QString &hostName, quint16 port);
    void closeConnectionLater();
    void abortConnectionLater();

    // Safe from any thread, unlike state().
    QAbstractSocket::SocketState connectionState() const { return m_state.load(); }
    QThread *socketThread() const { return m_thread; }
    // How many connections were opened so far, the current one included; read in the socket's
    // own thread, where every event of a connection is raised while it is the current one.
    quint64 connectionNumber() const { return m_connection; }

public slots:
    // A connection still open (or closing) is ended first: the new one replaces it.
    void openConnection(const QString &hostName, ushort port);
    void closeConnection();
    void abortConnection();
    void writeSlot(const QByteArray &data);

private:
    QThread *m_thread = nullptr;
    quint64 m_connection = 0;
    std::atomic<QAbstractSocket::SocketState> m_state{QAbstractSocket::UnconnectedState};
};
