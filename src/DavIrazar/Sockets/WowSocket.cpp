#include "WowSocket.h"

#include "Log.h"
#include "LogCategories.h"
#include "PacketBacklog.h"
#include "PacketBuffer.h"
#include "ThreadedTcpSocket.h"

#include <QThread>

namespace {

// The TCP socket's error crosses threads as a queued argument from the first socket on.
const int registeredSocketError =
    qRegisterMetaType<QAbstractSocket::SocketError>("QAbstractSocket::SocketError");

thread_local bool t_buildWithoutTransport = false;

// What the TCP socket takes from the kernel ahead of the framing. Bounded, so that while reading is
// paused the bytes stay in the kernel and its window closes: the server then waits.
constexpr qint64 kReadBufferBytes = 64 * 1024;

} // namespace

WowSocket::WowSocket()
    : m_tcp(t_buildWithoutTransport ? nullptr : new ThreadedTcpSocket)
{
    t_buildWithoutTransport = false;
    m_timer.setInterval(kConnectionLostMs);
    m_timer.setSingleShot(false);
    connect(this, &WowSocket::connecting, &m_timer, qOverload<>(&QTimer::start));
    if (m_tcp) {
        m_backlog = std::make_shared<PacketBacklog>([this] { resumeReadingLater(); });
        wireTransport(m_tcp);
    }
    connect(this, &WowSocket::error, &m_timer, &QTimer::stop);
    connect(&m_timer, &QTimer::timeout, this, &WowSocket::onConnectionLostTimeout);

    connect(this, &WowSocket::error, this, &WowSocket::socketError);
    connect(this, &WowSocket::error, this, &WowSocket::onSocketError);
}

void WowSocket::buildNextWithoutTransport()
{
    t_buildWithoutTransport = true;
}

void WowSocket::wireTransport(ThreadedTcpSocket *tcp)
{
    m_errorText = tcp->errorString();
    // Parsing runs in the TCP thread, straight from its readyRead. The TCP socket lives as long
    // as its thread runs, so the thread uses its own pointer and never reads m_tcp.
    connect(
        tcp, &QIODevice::readyRead, this, [this, tcp] { processIncomingData(tcp); },
        Qt::DirectConnection);
    // Before the relay of connected(): whoever reacts to it reads the address already set.
    connect(
        tcp, &QAbstractSocket::connected, this,
        [this, tcp] {
            QMutexLocker locker(&m_localAddressLock);
            m_localAddress = tcp->localAddress();
        },
        Qt::DirectConnection);
    connect(
        tcp, &QAbstractSocket::connected, this,
        [this, tcp] {
            forwardEvent(tcp, [this] {
                emit connected();
                onTcpConnected();
            });
        },
        Qt::DirectConnection);
    // Set in the TCP thread before it takes anything else, so no request is written without it.
    connect(
        tcp, &QAbstractSocket::connected, tcp, [tcp] { setSocketOptions(tcp); },
        Qt::DirectConnection);
    connect(
        tcp, &QAbstractSocket::disconnected, this,
        [this, tcp] {
            forwardEvent(tcp, [this] {
                emit disconnected();
                m_timer.stop();
            });
        },
        Qt::DirectConnection);
    connect(
        tcp, &QAbstractSocket::errorOccurred, this,
        [this, tcp] {
            QMutexLocker locker(&m_errorTextLock);
            m_errorText = tcp->errorString();
        },
        Qt::DirectConnection);
    connect(
        tcp, &QAbstractSocket::errorOccurred, this,
        [this, tcp](QAbstractSocket::SocketError socketError) {
            forwardEvent(tcp, [this, socketError] { raiseError(socketError); });
        },
        Qt::DirectConnection);
    connect(
        tcp, &QAbstractSocket::stateChanged, this,
        [this](QAbstractSocket::SocketState state) { m_tcpState.store(state); },
        Qt::DirectConnection);
    connect(
        tcp, &QIODevice::bytesWritten, this,
        [this, tcp] { forwardEvent(tcp, [this] { onBytesWritten(); }); }, Qt::DirectConnection);

    // The class name is read when the line is written: during this constructor it would still
    // be the base's.
    connect(
        tcp, &QAbstractSocket::connected, tcp,
        [this] { TLOG_DEBUG_NOFN(LogCat::Default) << metaObject()->className() << "connected"; },
        Qt::DirectConnection);
    connect(
        tcp, &QAbstractSocket::disconnected, tcp,
        [this] { TLOG_DEBUG_NOFN(LogCat::Default) << metaObject()->className() << "disconnected"; },
        Qt::DirectConnection);
}

void WowSocket::forwardEvent(const ThreadedTcpSocket *tcp, std::function<void()> event)
{
    // A connection that is being replaced still ends with an error or a disconnection, queued
    // here after the new one was asked for: it must not end the new one, nor use up its one
    // error.
    const quint64 connection = tcp->connectionNumber();
    QMetaObject::invokeMethod(
        this,
        [this, connection, event = std::move(event)] {
            if (connection == m_connection.load())
                event();
        },
        Qt::QueuedConnection);
}

WowSocket::~WowSocket()
{
    stopTransport();
}

void WowSocket::stopTransport()
{
    // A packet handled in another thread from here on must not reach back into this socket.
    if (m_backlog)
        m_backlog->detach();
    ThreadedTcpSocket *tcp = nullptr;
    {
        // From here on no other thread can reach the TCP socket, which the stop deletes.
        QMutexLocker locker(&m_tcpLock);
        tcp = m_tcp;
        m_tcp = nullptr;
    }
    if (!tcp)
        return;
    tcp->stopThread();
    m_tcpState.store(QAbstractSocket::UnconnectedState);
}

ThreadedTcpSocket *WowSocket::tcpSocket() const
{
    QMutexLocker locker(&m_tcpLock);
    return m_tcp;
}

QHostAddress WowSocket::localAddress() const
{
    QMutexLocker locker(&m_localAddressLock);
    return m_localAddress;
}

QString WowSocket::hostName() const
{
    QMutexLocker locker(&m_hostNameLock);
    return m_hostName;
}

void WowSocket::moveToThread(QThread *thread)
{
    QObject::moveToThread(thread);
    m_timer.moveToThread(thread);
}

int WowSocket::handedOnBacklog() const
{
    return m_backlog ? m_backlog->count() : 0;
}

bool WowSocket::isReadingPaused() const
{
    return m_backlog && m_backlog->isPaused();
}

bool WowSocket::mustPauseReading()
{
    return m_backlog && m_backlog->mustPause();
}

std::shared_ptr<const void> WowSocket::takeBacklogTicket()
{
    return m_backlog ? m_backlog->take() : nullptr;
}

void WowSocket::setConnectionLostInterval(int ms)
{
    m_timer.setInterval(ms);
}

void WowSocket::sendPacket(PacketBuffer *packet, bool expectReply)
{
    QMutexLocker locker(&m_sendLock);
    m_expectReply.store(expectReply);
    if (!preparePacket(packet)) {
        locker.unlock();
        failStream(QStringLiteral("Can't prepare an outgoing packet"));
        return;
    }
    queueBytes(packet->data());
}

void WowSocket::queueBytes(const QByteArray &bytes)
{
    QMutexLocker locker(&m_tcpLock);
    if (m_tcp)
        m_tcp->writeLater(bytes);
}

void WowSocket::openConnectionLater(const QString &hostName, ushort port)
{
    // Counted before the request is queued, so the TCP thread cannot raise an event under the
    // new number before it is current here.
    m_connection.fetch_add(1);
    m_errorRaised.store(false);
    m_raisedError.store(QAbstractSocket::UnknownSocketError);
    {
        QMutexLocker locker(&m_hostNameLock);
        m_hostName = hostName;
    }
    emit connecting();
    QMutexLocker locker(&m_tcpLock);
    if (m_tcp)
        m_tcp->openConnectionLater(hostName, port);
}

void WowSocket::closeConnectionLater()
{
    QMutexLocker locker(&m_tcpLock);
    if (m_tcp)
        m_tcp->closeConnectionLater();
}

void WowSocket::abortConnectionLater()
{
    QMutexLocker locker(&m_tcpLock);
    if (m_tcp)
        m_tcp->abortConnectionLater();
}

void WowSocket::processIncomingData(ThreadedTcpSocket *tcp)
{
    // Paused: what arrives waits in the bounded read buffer, then in the kernel.
    if (isReadingPaused())
        return;
    const QByteArray bytes = tcp->readAll();
    if (!bytes.isEmpty())
        framingProgress(feed(bytes));
}

void WowSocket::resumeReadingLater()
{
    QMutexLocker locker(&m_tcpLock);
    if (!m_tcp)
        return;
    // Runs in the TCP thread, which the stop ends before this socket goes.
    ThreadedTcpSocket *tcp = m_tcp;
    QMetaObject::invokeMethod(
        tcp,
        [this, tcp] {
            if (isReadingPaused())
                return;
            // The input kept at the pause goes first, even when no new byte has come.
            framingProgress(feed(tcp->readAll()));
        },
        Qt::QueuedConnection);
}

void WowSocket::framingProgress(bool frameIncomplete)
{
    // A pause is this client's own doing, not the server's silence: no loss time-out meanwhile.
    if (isReadingPaused())
        frameIncomplete = false;
    if (QThread::currentThread() == thread()) {
        if (frameIncomplete)
            m_timer.start();
        else
            m_timer.stop();
        return;
    }
    QMetaObject::invokeMethod(
        &m_timer,
        [this, frameIncomplete] {
            if (frameIncomplete)
                m_timer.start();
            else
                m_timer.stop();
        },
        Qt::QueuedConnection);
}

void WowSocket::failStream(const QString &reason)
{
    {
        QMutexLocker locker(&m_errorTextLock);
        m_errorText = reason;
    }
    // An abort reports no error of its own: this is the socket's one error for the failure.
    abortConnectionLater();
    if (QThread::currentThread() == thread())
        raiseError(QAbstractSocket::UnknownSocketError);
    else
        QMetaObject::invokeMethod(
            this, [this] { raiseError(QAbstractSocket::UnknownSocketError); },
            Qt::QueuedConnection);
}

void WowSocket::raiseError(QAbstractSocket::SocketError socketError)
{
    // A time-out and the TCP error that the abort provokes can both arrive: report only the first.
    if (m_errorRaised.exchange(true))
        return;
    m_raisedError.store(socketError);
    emit error(socketError);
}

void WowSocket::onBytesWritten()
{
    // The reply cannot be read while paused; reading on stops the timer at the first whole frame.
    if (m_expectReply.load() && !isReadingPaused())
        m_timer.start();
}

void WowSocket::onTcpConnected()
{
    if (m_serverSpeaksFirst)
        m_timer.start();
    else
        m_timer.stop();
}

void WowSocket::onSocketError(QAbstractSocket::SocketError socketError)
{
    QString text;
    {
        QMutexLocker locker(&m_errorTextLock);
        text = m_errorText;
    }
    TLOG_CRITICAL(LogCat::Default) << "Socket error:" << socketError << text;
}

void WowSocket::onConnectionLostTimeout()
{
    abortConnectionLater();
    raiseError(QAbstractSocket::SocketTimeoutError);
    TLOG_WARNING(LogCat::Default).noquote() << "Socket connection lost (timed out)";
}

void WowSocket::setSocketOptions(ThreadedTcpSocket *tcp)
{
    // Chat is small requests that the user waits for: without this, Nagle's algorithm holds a
    // request back until the server has acknowledged the one before, which a delayed
    // acknowledgement stalls by tens of milliseconds. No keep-alive: the protocol pings.
    tcp->setSocketOption(QAbstractSocket::LowDelayOption, 1);
    tcp->setReadBufferSize(kReadBufferBytes);
}
