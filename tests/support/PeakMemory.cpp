#include "PeakMemory.h"

#include <QFile>

namespace {

// A "Name:   N kB" line of /proc/self/status, in bytes; -1 when it cannot be read.
qint64 statusBytes(const QByteArray &name)
{
    QFile status(QStringLiteral("/proc/self/status"));
    if (!status.open(QIODevice::ReadOnly))
        return -1;
    const QList<QByteArray> lines = status.readAll().split('\n');
    for (const QByteArray &line : lines) {
        if (line.startsWith(name + ':')) {
            const QList<QByteArray> fields = line.mid(name.size() + 1).simplified().split(' ');
            bool ok = false;
            const qint64 kilobytes = fields.value(0).toLongLong(&ok);
            return ok ? kilobytes * 1024 : -1;
        }
    }
    return -1;
}

} // namespace

PeakMemory::PeakMemory()
{
    // "5" sets the peak back to what is resident now (Linux 4.0 on).
    QFile clear(QStringLiteral("/proc/self/clear_refs"));
    const bool reset = clear.open(QIODevice::WriteOnly) && clear.write("5") == 1;
    clear.close();
    // Without a reset the old peak is the start: a rise above it still shows, one below it does
    // not, so the measure can only be too kind, never fail sound code.
    m_start = statusBytes(reset ? "VmRSS" : "VmHWM");
}

qint64 PeakMemory::growth() const
{
    const qint64 peak = statusBytes("VmHWM");
    return m_start < 0 || peak < 0 ? 0 : qMax<qint64>(0, peak - m_start);
}
