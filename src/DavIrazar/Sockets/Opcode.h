#pragma once

#include <QObject>

// Names of every world-protocol opcode of both builds, for the dispatch tables and the logs.
// Never instantiated: it exists for its static meta-object.
class Opcode : public QObject
{
    Q_OBJECT
public:
    enum Code : int {
#include "OpcodeList.h"
    };
    Q_ENUM(Code)

    // The enumerator's key for a value, or an empty array when the value has no name.
    static QByteArray name(quint32 value);

private:
    Opcode() = delete;
};
