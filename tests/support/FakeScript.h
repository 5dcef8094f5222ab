#pragma once

#include "FakeWorldPacket.h"

#include <QByteArray>
#include <QList>
#include <QString>

#include <functional>

// A stretch of what a fake server does on one connection, built step by step and run in order:
// bytes and packets, write boundaries, pauses, gates, calls and closing.
//
// Consecutive data steps go out in one write; a flush, pause, gate or close ends the write, and
// so does the end of the script. World packets get their header (enciphered when the cipher is
// on) when the step runs, so a script built now and run later still keeps the stream in order.
//
//     FakeScript().packet(op, body).pieces({2}, 30)   // header cut after 2 bytes, 30 ms apart
//     FakeScript().bytes(reply).bytes(next)           // two replies in one write
//     FakeScript().pause(500).waitForGate("go").close()
//     FakeScript().packets(lines).drain().call(more)  // the next lines once these are out
class FakeScript
{
public:
    static constexpr int DefaultGapMs = 30;

    struct Step
    {
        enum Kind { Bytes, Packet, Header, Flush, Pause, Gate, Drain, Call, Close, Abort };
        Kind kind = Bytes;
        QByteArray data; // Bytes: the bytes; Packet: the body
        quint16 opcode = 0;
        quint32 size = 0; // Header: the size field to write
        FakeWorldPacket::HeaderForm form = FakeWorldPacket::AutoHeader;
        QList<int> cuts; // data steps: offsets at which the step's bytes are written apart
        bool eachByte = false; // data steps: every byte written apart
        int ms = 0; // Pause: the wait; data steps with cuts: the wait between pieces
        QString gate; // Gate: its name; data steps with cuts: the gate between pieces
        std::function<void()> call;
    };

    // Raw bytes, never enciphered.
    FakeScript &bytes(const QByteArray &raw);
    // A world packet: server header (size = body + 2) and body. World servers only.
    FakeScript &packet(quint16 opcode, const QByteArray &body,
                       FakeWorldPacket::HeaderForm form = FakeWorldPacket::AutoHeader);
    FakeScript &packet(const FakeWorldPacket &packet);
    FakeScript &packets(const QList<FakeWorldPacket> &packets);
    // A bare world server header with any size field (sizes below 2, sizes that lie), enciphered
    // like any header. World servers only.
    FakeScript &header(quint32 size, quint16 opcode,
                       FakeWorldPacket::HeaderForm form = FakeWorldPacket::AutoHeader);
    // Cuts the bytes of the previous data step at these offsets (from the step's first byte)
    // and writes the pieces apart, gapMs between them.
    FakeScript &pieces(const QList<int> &cuts, int gapMs = DefaultGapMs);
    // The same, but each piece after the first waits for one opening of the gate: the test
    // sees the client handle each piece before the next exists.
    FakeScript &piecesAtGate(const QList<int> &cuts, const QString &gate);
    // Cuts the previous data step into single bytes.
    FakeScript &byteByByte(int gapMs = DefaultGapMs);
    // Ends the current write.
    FakeScript &flush();
    // Ends the current write and waits.
    FakeScript &pause(int ms);
    // Ends the current write and waits until the test opens the gate of this name
    // (FakeServer::openGate); an opening made earlier counts.
    FakeScript &waitForGate(const QString &name);
    // Ends the write and waits until the connection has handed all it wrote to the system: a
    // writer that goes as fast as the client takes the bytes, and no faster.
    FakeScript &drain();
    // Runs a function at this point (in the server's thread).
    FakeScript &call(std::function<void()> function);
    // Ends the write, then closes the connection once the bytes are out; later steps are
    // dropped.
    FakeScript &close();
    // Resets the connection at once; bytes not yet written are lost.
    FakeScript &abort();
    FakeScript &append(const FakeScript &other);

    bool isEmpty() const { return m_steps.isEmpty(); }
    const QList<Step> &steps() const { return m_steps; }

private:
    FakeScript &add(Step step);

    QList<Step> m_steps;
};
