#pragma once

#include <QString>

// Tags on a twin frontend's notify signals (see TwinObject.h). moc sees the tag text that the
// mirroring reads ("write", "read", "readSlot_<slot>"); the compiler sees nothing. They are
// not plain `write` / `read` macros on purpose: such macros would rewrite QIODevice::write,
// ::read and every other member of those names in each file that includes this one.
#ifdef Q_MOC_RUN
#define TWIN_WRITE write
#define TWIN_READ read
#define TWIN_READ_SLOT(slot) readSlot_##slot
#else
#define TWIN_WRITE
#define TWIN_READ
#define TWIN_READ_SLOT(slot)
#endif

// The meaning of one notify signal's tag text: the text up to the first "_" is the kind
// (compared case-sensitively), the text between the first and the second "_" the slot name.
// A slot whose name holds "_" therefore cannot be named; any other kind mirrors nothing.
struct TwinTag
{
    enum Kind { None, Write, Read, ReadSlot };

    Kind kind = None;
    // The kind as written, for the log ("" when the signal has no tag).
    QString kindText;
    // For ReadSlot: the frontend slot to call; may be empty.
    QString slotName;

    static TwinTag parse(const char *tagText);
};
