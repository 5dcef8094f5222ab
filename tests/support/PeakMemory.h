#pragma once

#include <QtGlobal>

// How far the process's resident memory rose above where it stood when this was made: the
// kernel's peak (VmHWM), reset at construction where the kernel lets a process do that, so a
// peak of some earlier test does not hide a later rise. Memory that was used and let go still
// counts, which is the point: what a call held at its worst, measured in pages, not in time.
class PeakMemory
{
public:
    PeakMemory();

    // Whether this system shows a process its memory (/proc).
    bool isMeasured() const { return m_start >= 0; }
    // Bytes of the peak above the start; 0 when the peak has not passed it.
    qint64 growth() const;

private:
    qint64 m_start = -1;
};
