#include "Opcode.h"
#include "RealmCmd.h"

#include <QHash>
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
    // Every packet dump names its opcode, and valueToKey looks through all of the enumerators:
    // the names are found once, the first of a value kept as valueToKey gives it. They point into
    // the meta-object's strings, which live as long as the process.
    static const QHash<int, QByteArray> names = [] {
        const QMetaEnum metaEnum = QMetaEnum::fromType<Opcode::Code>();
        QHash<int, QByteArray> byValue;
        byValue.reserve(metaEnum.keyCount());
        for (int i = 0; i < metaEnum.keyCount(); ++i) {
            const char *key = metaEnum.key(i);
            if (!byValue.contains(metaEnum.value(i)))
                byValue.insert(metaEnum.value(i), QByteArray::fromRawData(key, qstrlen(key)));
        }
        return byValue;
    }();
    return names.value(static_cast<int>(value));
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
