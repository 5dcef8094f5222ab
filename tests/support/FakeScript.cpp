/*
 * Builds a FakeScript by appending one Step per call, and each builder returns the script so calls
 * chain. The three cutting calls (pieces, piecesAtGate, byteByByte) change the last step instead
 * of adding one, so they must follow the data step they cut. Running the steps is left to the
 * connection that is handed the script.
 */
#include "FakeScript.h"

#include "FakeServer.h"

FakeScript &FakeScript::add(Step step)
{
    m_steps.append(std::move(step));
    return *this;
}

FakeScript &FakeScript::bytes(const QByteArray &raw)
{
    Step step;
    step.kind = Step::Bytes;
    step.data = raw;
    return add(step);
}

FakeScript &FakeScript::packet(quint16 opcode, const QByteArray &body,
                               FakeWorldPacket::HeaderForm form)
{
    Step step;
    step.kind = Step::Packet;
    step.opcode = opcode;
    step.data = body;
    step.form = form;
    return add(step);
}

FakeScript &FakeScript::packet(const FakeWorldPacket &packet)
{
    // The parameter named packet hides the member function, so the call needs this->.
    return this->packet(packet.opcode, packet.body, packet.headerForm);
}

FakeScript &FakeScript::packets(const QList<FakeWorldPacket> &packets)
{
    for (const FakeWorldPacket &one : packets)
        packet(one);
    return *this;
}

FakeScript &FakeScript::header(quint32 size, quint16 opcode, FakeWorldPacket::HeaderForm form)
{
    Step step;
    step.kind = Step::Header;
    step.size = size;
    step.opcode = opcode;
    step.form = form;
    return add(step);
}

FakeScript &FakeScript::pieces(const QList<int> &cuts, int gapMs)
{
    // Relies on the enum order: Bytes, Packet and Header come first, so any later kind is not a
    // data step. For example, FakeScript().pause(10).pieces({2}) only warns and leaves the script
    // as it was.
    if (m_steps.isEmpty() || m_steps.last().kind > Step::Header) {
        qCWarning(lcFakeServer) << "FakeScript::pieces follows no bytes, packet or header step";
        return *this;
    }
    m_steps.last().cuts = cuts;
    m_steps.last().ms = gapMs;
    return *this;
}

FakeScript &FakeScript::piecesAtGate(const QList<int> &cuts, const QString &gate)
{
    // Gap 0 because the gate separates the pieces instead of a timer. The check is repeated so
    // that a pieces call that was refused puts no gate on a step that is not data.
    pieces(cuts, 0);
    if (!m_steps.isEmpty() && m_steps.last().kind <= Step::Header)
        m_steps.last().gate = gate;
    return *this;
}

FakeScript &FakeScript::byteByByte(int gapMs)
{
    // Empty cuts plus the eachByte flag; the same guard keeps a refused call from flagging a step
    // that is not data.
    pieces({}, gapMs);
    if (!m_steps.isEmpty() && m_steps.last().kind <= Step::Header)
        m_steps.last().eachByte = true;
    return *this;
}

FakeScript &FakeScript::flush()
{
    Step step;
    step.kind = Step::Flush;
    return add(step);
}

FakeScript &FakeScript::pause(int ms)
{
    Step step;
    step.kind = Step::Pause;
    step.ms = ms;
    return add(step);
}

FakeScript &FakeScript::waitForGate(const QString &name)
{
    Step step;
    step.kind = Step::Gate;
    step.gate = name;
    return add(step);
}

FakeScript &FakeScript::drain()
{
    Step step;
    step.kind = Step::Drain;
    return add(step);
}

FakeScript &FakeScript::call(std::function<void()> function)
{
    Step step;
    step.kind = Step::Call;
    step.call = std::move(function);
    return add(step);
}

FakeScript &FakeScript::close()
{
    Step step;
    step.kind = Step::Close;
    return add(step);
}

FakeScript &FakeScript::abort()
{
    Step step;
    step.kind = Step::Abort;
    return add(step);
}

FakeScript &FakeScript::append(const FakeScript &other)
{
    // Copies the other script's steps after this one's; the other script is not changed.
    m_steps.append(other.m_steps);
    return *this;
}
