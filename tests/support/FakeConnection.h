#pragma once

#include "FakeScript.h"

#include <QByteArray>
#include <QList>
#include <QObject>

class FakeServer;
class QTcpSocket;

// One accepted client of a fake server: hands what the client sends to the protocol subclass
// and runs the scripts that answer it, one step after another. Lives in the server's thread and
// is deleted (later) when the client goes.
class FakeConnection : public QObject
{
    Q_OBJECT

public:
    FakeConnection(FakeServer *server, QTcpSocket *socket, int index);
    ~FakeConnection() override;

    int index() const { return m_index; }
    bool isOpen() const;
    // Wires the socket and lets the subclass speak first (world servers do).
    void start();
    // Appends a script to what this connection runs.
    void run(const FakeScript &script);
    void gateOpened();

protected:
    // Takes the complete client messages off the front of input and handles each; an incomplete
    // one stays for the next read.
    virtual void consume(QByteArray &input) = 0;
    // The wire bytes of a data step. Realm connections send bytes only; world connections frame
    // and encipher packets and headers.
    virtual QByteArray encode(const FakeScript::Step &step);
    virtual void onStarted() { }

    FakeServer *server() const { return m_server; }
    void protocolError(const QString &message);

private:
    void readAvailable();
    void socketDisconnected();
    void bytesWritten();
    void execute();
    void writePending();
    QList<FakeScript::Step> splitIntoPieces(const FakeScript::Step &step, const QByteArray &bytes);

    FakeServer *m_server;
    QTcpSocket *m_socket;
    int m_index;
    QByteArray m_input;
    QList<FakeScript::Step> m_queue;
    QByteArray m_pending;
    bool m_waiting = false;
    QString m_gate;
    // Waiting until the socket has handed all its bytes to the system (a drain step).
    bool m_draining = false;
    bool m_closing = false;
    bool m_running = false;
    bool m_gone = false;
};
