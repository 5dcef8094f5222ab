/*
 * Runs one accepted client socket of a fake server. Bytes the client sends are recorded with the
 * server, buffered, and handed to the subclass's consume(), which answers by calling run() with
 * scripts. run() appends script steps to a queue that execute() works through. Data steps collect
 * in a pending buffer that is written at flushes, pauses, gates, drains, closes and at the end of
 * each pass. Pauses, gates and drains set m_waiting and stop the loop until a timer, gateOpened()
 * or bytesWritten() resumes it. start() must follow construction to wire the socket; on disconnect
 * the connection marks itself gone, tells the server and deletes itself later.
 */
#include "FakeConnection.h"

#include "FakeServer.h"

#include <QTcpSocket>
#include <QTimer>

#include <algorithm>

FakeConnection::FakeConnection(FakeServer *server, QTcpSocket *socket, int index)
    : QObject(server)
    , m_server(server)
    , m_socket(socket)
    , m_index(index)
{
    // Taking over the socket means it is destroyed with the connection, including through the
    // deleteLater() in socketDisconnected().
    m_socket->setParent(this);
    // The fakes cut replies on purpose; Nagle's algorithm must not glue the pieces together.
    m_socket->setSocketOption(QAbstractSocket::LowDelayOption, 1);
}

FakeConnection::~FakeConnection() = default;

void FakeConnection::start()
{
    connect(m_socket, &QTcpSocket::readyRead, this, &FakeConnection::readAvailable);
    connect(m_socket, &QTcpSocket::disconnected, this, &FakeConnection::socketDisconnected);
    connect(m_socket, &QTcpSocket::bytesWritten, this, &FakeConnection::bytesWritten);
    // onStarted() runs before any read, so a greeting the subclass queues goes out ahead of any
    // reply. Bytes that arrived before the signals were connected are read at once instead of
    // waiting for a later readyRead.
    onStarted();
    if (m_socket->bytesAvailable() > 0)
        readAvailable();
}

bool FakeConnection::isOpen() const
{
    // A connection counts as closed as soon as a close or abort step has run, even before the
    // socket state changes.
    return !m_gone && !m_closing && m_socket->state() == QAbstractSocket::ConnectedState;
}

void FakeConnection::readAvailable()
{
    const QByteArray bytes = m_socket->readAll();
    if (bytes.isEmpty())
        return;
    // Recorded before consume(), so the server's record holds every byte, including a partial
    // message that consume() keeps for later.
    m_server->recordBytes(m_index, bytes);
    m_input.append(bytes);
    consume(m_input);
}

void FakeConnection::socketDisconnected()
{
    // The m_gone flag makes repeat calls do nothing, so the server is told and deleteLater() is
    // requested only once.
    if (m_gone)
        return;
    // The last bytes before the disconnect are still recorded and consumed, so a request sent just
    // before closing is not lost.
    if (m_socket->bytesAvailable() > 0)
        readAvailable();
    m_gone = true;
    m_queue.clear();
    m_server->connectionClosed(this);
    // deleteLater() rather than delete, because this runs inside a socket signal.
    deleteLater();
}

void FakeConnection::bytesWritten()
{
    // Only a drain step sets m_draining. The drain ends when Qt's write buffer is empty: a 10-byte
    // write reported as 6 and then 4 bytes resumes the queue only after the second signal.
    if (!m_draining || m_socket->bytesToWrite() > 0)
        return;
    m_draining = false;
    m_waiting = false;
    execute();
}

void FakeConnection::protocolError(const QString &message)
{
    m_server->recordProtocolError(QStringLiteral("connection %1: ").arg(m_index) + message);
}

void FakeConnection::run(const FakeScript &script)
{
    // Scripts for a closing or gone connection are dropped. Otherwise they are appended behind any
    // steps still queued, so scripts run in the order run() was called.
    if (m_gone || m_closing)
        return;
    m_queue.append(script.steps());
    execute();
}

void FakeConnection::gateOpened()
{
    // Resumes only when this connection waits on a named gate and the server's takeGate() grants
    // it; otherwise it keeps waiting.
    if (!m_waiting || m_gate.isEmpty() || !m_server->takeGate(m_gate))
        return;
    m_waiting = false;
    m_gate.clear();
    execute();
}

QByteArray FakeConnection::encode(const FakeScript::Step &step)
{
    // Base behaviour: raw byte steps pass through unchanged, while packet and header steps are
    // reported as protocol errors and send nothing.
    if (step.kind == FakeScript::Step::Bytes)
        return step.data;
    protocolError(QStringLiteral("a script sends a world packet on a realm connection"));
    return QByteArray();
}

// Turns one data step into Bytes pieces with a gap step between each pair. Example: 5 bytes with
// cuts {3, 1, 3, 9} keep 1 and 3 (9 is out of range, the second 3 is a duplicate). With the end 5
// appended, they give the pieces [0,1), [1,3) and [3,5), each separated by a Pause, or by a Gate
// when the step names one. eachByte cuts after every byte.
QList<FakeScript::Step> FakeConnection::splitIntoPieces(const FakeScript::Step &step,
                                                        const QByteArray &bytes)
{
    QList<int> cuts;
    if (step.eachByte) {
        for (int i = 1; i < bytes.size(); ++i)
            cuts.append(i);
    } else {
        for (int cut : step.cuts) {
            // A cut at 0 or at the end would make an empty piece, so it is ignored.
            if (cut > 0 && cut < bytes.size())
                cuts.append(cut);
        }
        std::sort(cuts.begin(), cuts.end());
        cuts.erase(std::unique(cuts.begin(), cuts.end()), cuts.end());
    }
    QList<FakeScript::Step> pieces;
    int start = 0;
    // The end is appended so the last piece runs to the end. With no valid cuts, the whole step
    // becomes one piece with no gap.
    cuts.append(int(bytes.size()));
    for (int cut : qAsConst(cuts)) {
        if (!pieces.isEmpty()) {
            FakeScript::Step gap;
            gap.kind = step.gate.isEmpty() ? FakeScript::Step::Pause : FakeScript::Step::Gate;
            gap.ms = step.ms;
            gap.gate = step.gate;
            pieces.append(gap);
        }
        FakeScript::Step piece;
        piece.kind = FakeScript::Step::Bytes;
        piece.data = bytes.mid(start, cut - start);
        pieces.append(piece);
        start = cut;
    }
    return pieces;
}

void FakeConnection::execute()
{
    // A call step may push more steps; the outer loop picks them up.
    if (m_running)
        return;
    m_running = true;
    // The loop stops when a step makes it wait, when the queue runs out, or when the socket has
    // gone.
    while (!m_waiting && !m_queue.isEmpty() && !m_gone) {
        FakeScript::Step step = m_queue.takeFirst();
        switch (step.kind) {
        case FakeScript::Step::Bytes:
        case FakeScript::Step::Packet:
        case FakeScript::Step::Header: {
            // Enciphered here, in stream order, whenever the step was scripted.
            const QByteArray bytes = encode(step);
            if (step.eachByte || !step.cuts.isEmpty()) {
                const QList<FakeScript::Step> pieces = splitIntoPieces(step, bytes);
                // Pieces are prepended in reverse, so they run next and in their own order, ahead
                // of the steps already queued. They carry no cuts, so the next pass sends them
                // straight to m_pending.
                for (int i = int(pieces.size()) - 1; i >= 0; --i)
                    m_queue.prepend(pieces.at(i));
            } else {
                // Unsplit data only accumulates, so consecutive data steps leave in a single
                // write.
                m_pending.append(bytes);
            }
            break;
        }
        case FakeScript::Step::Flush:
            writePending();
            break;
        case FakeScript::Step::Pause:
            // Pending data goes out before the wait, so the client receives the bytes split at the
            // pause.
            writePending();
            m_waiting = true;
            // The timer uses this connection as its context, so the callback is dropped if the
            // connection is deleted first.
            QTimer::singleShot(step.ms, this, [this] {
                m_waiting = false;
                execute();
            });
            break;
        case FakeScript::Step::Gate:
            writePending();
            // A gate that is already open is taken and the loop continues. Otherwise its name is
            // kept for gateOpened().
            if (!m_server->takeGate(step.gate)) {
                m_waiting = true;
                m_gate = step.gate;
            }
            break;
        case FakeScript::Step::Drain:
            writePending();
            m_waiting = true;
            if (m_socket->bytesToWrite() > 0) {
                m_draining = true;
            } else {
                // Through the event loop all the same, so what the client asks meanwhile is
                // read and answered between the writes.
                QTimer::singleShot(0, this, [this] {
                    m_waiting = false;
                    execute();
                });
            }
            break;
        case FakeScript::Step::Call:
            if (step.call)
                step.call();
            break;
        case FakeScript::Step::Close:
            writePending();
            // Steps after a close are discarded, but pending bytes go out first. An abort instead
            // discards the pending bytes as well and resets the socket.
            m_queue.clear();
            m_closing = true;
            m_socket->disconnectFromHost();
            break;
        case FakeScript::Step::Abort:
            m_pending.clear();
            m_queue.clear();
            m_closing = true;
            m_socket->abort();
            break;
        }
    }
    // Every waiting step has already written its pending bytes, so this sends only data left at
    // the end of the queue.
    if (!m_waiting)
        writePending();
    m_running = false;
}

void FakeConnection::writePending()
{
    if (m_pending.isEmpty())
        return;
    // Bytes pending when the socket is no longer connected are discarded. flush() pushes each
    // write out without waiting for the event loop, which keeps pieces apart on the wire.
    if (m_socket->state() == QAbstractSocket::ConnectedState) {
        m_socket->write(m_pending);
        m_socket->flush();
    }
    m_pending.clear();
}
