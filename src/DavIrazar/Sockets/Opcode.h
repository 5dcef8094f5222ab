#pragma once

#include <QObject>
#include <QVector>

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
    // The values that have a name, in the order of their declaration.
    static QVector<quint16> namedCodes();

private:
    Opcode() = delete;
};
