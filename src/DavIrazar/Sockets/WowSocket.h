#pragma once

#include <QAbstractSocket>
#include <QHostAddress>
#include <QMutex>
#include <QObject>
#include <QTimer>

#include <atomic>
#include <functional>
#include <memory>

class PacketBacklog;
class PacketBuffer;
class ThreadedTcpSocket;

// Base of the realm and world sockets: owns the TCP socket and its thread, turns its events into
// signals, watches for a lost connection and offers the one send operation every handler uses.
// Subclasses frame the protocol over a byte buffer that the TCP thread feeds.
class WowSocket : public QObject
{
    Q_OBJECT
public:
    static constexpr int kConnectionLostMs = 6000;

    WowSocket();
    ~WowSocket() override;

    // The next protocol socket this thread builds gets no TCP transport and so no thread: its
    // framing is fed directly, as by fuzzers and benchmarks that build thousands of sockets.
    static void buildNextWithoutTransport();

    // Moves the socket object and its timer; the TCP socket keeps its own thread.
    void moveToThread(QThread *thread);

    // Runs in the caller's thread; header, dump, cipher and queuing form one step under the
    // send lock, so several threads may send at once.
    void sendPacket(PacketBuffer *packet, bool expectReply);

    // Null once the transport has been stopped (during destruction).
    ThreadedTcpSocket *tcpSocket() const;
    // The TCP connection state, safe to read from any thread.
    QAbstractSocket::SocketState tcpState() const { return m_tcpState.load(); }
    // The local address of the last connection, safe to read from any thread (the TCP socket
    // clears its own copy in its thread when the connection ends); null before a connection.
    QHostAddress localAddress() const;
    // The host name the last connection was opened to, as given; any thread.
    QString hostName() const;
    // The error this connection raised (error()), UnknownSocketError before it has raised one;
    // any thread.
    QAbstractSocket::SocketError raisedError() const { return m_raisedError.load(); }

    // The packets handed on to handlers and not handled yet (PacketBacklog), from any thread; the
    // TCP thread stops reading while they are at PacketBacklog::kLimit. Always 0 without a
    // transport, whose caller feeds at its own pace.
    int handedOnBacklog() const;
    // Whether the TCP thread has stopped reading until that backlog drains; any thread.
    bool isReadingPaused() const;

    // Tests shorten the 6 s loss interval.
    void setConnectionLostInterval(int ms);
    int connectionLostInterval() const { return m_timer.interval(); }

    // The data the TCP socket delivers is handed to the framing here; tests and fuzzers call it
    // directly with any bytes, in the thread that plays the TCP thread. Returns true while a
    // frame is still incomplete after these bytes.
    virtual bool feed(const QByteArray &bytes) = 0;

public slots:
    // A connection still open is replaced: from this call on, its events (its error, its end)
    // are not reported, while the new connection's are, its first error included.
    void openConnectionLater(const QString &hostName, ushort port);
    void closeConnectionLater();

signals:
    void connected();
    void connecting();
    void disconnected();
    void error(QAbstractSocket::SocketError error);
    void socketError();

protected:
    // Writes the framing header in front of the packet's body (and enciphers it); false when the
    // packet must not go out (the stream can then no longer be trusted).
    virtual bool preparePacket(PacketBuffer *packet) = 0;

    // The server speaks first (world protocol): the loss timer keeps running from the connection
    // until its first byte, so a server that accepts and stays silent ends in the time-out.
    void setServerSpeaksFirst(bool on) { m_serverSpeaksFirst = on; }
    // A stream the framing cannot follow: aborts the connection and raises the one socket error.
    void failStream(const QString &reason);
    // Puts bytes on the wire in the order of the calls; the caller holds the send lock.
    void queueBytes(const QByteArray &bytes);
    // What sendPacket's flag does, for sends that bypass it; the caller holds the send lock.
    void setExpectReply(bool expectReply) { m_expectReply.store(expectReply); }
    // In the TCP thread, before each packet the framing hands on: true when it must hand on no
    // more and keep the rest of its input until reading resumes (feed is then called again,
    // possibly with no new bytes). Never true without a transport.
    bool mustPauseReading();
    // In the TCP thread, for each packet the framing hands on to handlers: it counts in the
    // backlog until its last copy is gone. Null without a transport.
    std::shared_ptr<const void> takeBacklogTicket();
    // Stops the TCP thread (idempotent). Every most-derived destructor calls it first, so no
    // parse can run while framing members are being destroyed.
    void stopTransport();

    QMutex m_sendLock;

private slots:
    void onSocketError(QAbstractSocket::SocketError error);
    void onConnectionLostTimeout();

private:
    // The TCP socket's events become this socket's.
    void wireTransport(ThreadedTcpSocket *tcp);
    // In the TCP thread: runs the event in this socket's thread, unless the connection that
    // raised it has been replaced by then.
    void forwardEvent(const ThreadedTcpSocket *tcp, std::function<void()> event);
    // In the TCP thread, as soon as the connection stands.
    static void setSocketOptions(ThreadedTcpSocket *tcp);
    // Emits error() and socketError() once per connection, whichever failure comes first.
    void raiseError(QAbstractSocket::SocketError error);
    // In the TCP thread: hands what the TCP socket received to the framing.
    void processIncomingData(ThreadedTcpSocket *tcp);
    // Any thread, once the backlog has drained after a pause: the TCP thread reads on.
    void resumeReadingLater();
    void abortConnectionLater();
    void onBytesWritten();
    void onTcpConnected();
    // After each read: an incomplete frame keeps the loss timer running (re-armed on every
    // partial read), a complete one stops it.
    void framingProgress(bool frameIncomplete);

    // Guards m_tcp against the stop: a call on the TCP socket from any thread holds it, so the
    // socket cannot be stopped and deleted in between. The TCP thread itself never reads m_tcp.
    mutable QMutex m_tcpLock;
    ThreadedTcpSocket *m_tcp = nullptr;
    QTimer m_timer;
    std::atomic<QAbstractSocket::SocketState> m_tcpState{QAbstractSocket::UnconnectedState};
    std::atomic<bool> m_expectReply{false};
    std::atomic<bool> m_errorRaised{false};
    std::atomic<QAbstractSocket::SocketError> m_raisedError{QAbstractSocket::UnknownSocketError};
    // The number of the connection opened last (ThreadedTcpSocket::connectionNumber).
    std::atomic<quint64> m_connection{0};
    bool m_serverSpeaksFirst = false;
    // With the transport only; shared with the tickets of the packets still queued somewhere.
    std::shared_ptr<PacketBacklog> m_backlog;
    // Taken in the TCP thread when the error happens, read in the socket's thread.
    QMutex m_errorTextLock;
    QString m_errorText;
    mutable QMutex m_localAddressLock;
    QHostAddress m_localAddress;
    mutable QMutex m_hostNameLock;
    QString m_hostName;
};
