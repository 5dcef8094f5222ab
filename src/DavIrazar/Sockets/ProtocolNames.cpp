#include "Opcode.h"
#include "RealmCmd.h"

#include <QMetaEnum>

namespace {

QByteArray enumKey(const QMetaEnum &metaEnum, int value)
{
    // valueToKey gives null for a value without an enumerator; the caller wants empty text.
    return QByteArray(metaEnum.valueToKey(value));
}

} // namespace

QByteArray Opcode::name(quint32 value)
{
    static const QMetaEnum metaEnum = QMetaEnum::fromType<Opcode::Code>();
    return enumKey(metaEnum, static_cast<int>(value));
}

QVector<quint16> Opcode::namedCodes()
{
    const QMetaEnum metaEnum = QMetaEnum::fromType<Opcode::Code>();
    QVector<quint16> codes;
    codes.reserve(metaEnum.keyCount());
    for (int i = 0; i < metaEnum.keyCount(); ++i)
        codes.append(quint16(metaEnum.value(i)));
    return codes;
}

QByteArray RealmCmd::name(qint32 value)
{
    static const QMetaEnum metaEnum = QMetaEnum::fromType<RealmCmd::Code>();
    return enumKey(metaEnum, value);
}
