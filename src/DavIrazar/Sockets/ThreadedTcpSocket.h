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

public slots:
    void openConnection(const QString &hostName, ushort port);
    void closeConnection();
    void abortConnection();
    void writeSlot(const QByteArray &data);

private:
    QThread *m_thread = nullptr;
    std::atomic<QAbstractSocket::SocketState> m_state{QAbstractSocket::UnconnectedState};
};
