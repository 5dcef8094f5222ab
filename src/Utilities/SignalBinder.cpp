#include "SignalBinder.h"

#include <QByteArray>
#include <QList>
#include <QMetaObject>
#include <QMetaType>
#include <QObject>

void bindSignals(QObject *receiver, QObject *source, const QMetaObject *sourceMetaObject)
{
    if (!receiver || !source)
        return;
    const QMetaObject *sourceMeta = sourceMetaObject ? sourceMetaObject : source->metaObject();
    const QMetaObject *receiverMeta = receiver->metaObject();
    for (int i = 0; i < receiverMeta->methodCount(); ++i) {
        const QMetaMethod member = receiverMeta->method(i);
        const QByteArray signature =
            QMetaObject::normalizedSignature(member.methodSignature().constData());
        // destroyed(), objectNameChanged() and the like describe the object itself; relaying them
        // would make one object report another's life.
        if (QObject::staticMetaObject.indexOfMethod(signature.constData()) >= 0)
            continue;
        const int sourceIndex = sourceMeta->indexOfMethod(signature.constData());
        if (sourceIndex < 0 || member.methodType() != QMetaMethod::Signal)
            continue;
        const QMetaMethod sourceMember = sourceMeta->method(sourceIndex);
        if (sourceMember.methodType() != QMetaMethod::Signal)
            continue;
        QObject::connect(source, sourceMember, receiver, member, Qt::AutoConnection);
    }
}

bool emitSavedSignal(QObject *object, const SignalRecord &record)
{
    if (!object)
        return false;
    // Records keep the signature a meta-method gave, which is normalized already; only another
    // spelling needs normalizing (a history replays thousands of records at once).
    const QByteArray given = record.signature.toLatin1();
    int index = object->metaObject()->indexOfMethod(given.constData());
    if (index < 0) {
        index = object->metaObject()->indexOfMethod(
            QMetaObject::normalizedSignature(given.constData()).constData());
    }
    if (index < 0)
        return false;
    const QMetaMethod method = object->metaObject()->method(index);

    constexpr int maxArguments = 10;
    const int count = method.parameterCount();
    if (count > maxArguments || record.arguments.size() != count)
        return false;

    // The generic arguments only point at these names and values, so both stay alive here until
    // the call has been made (a queued call copies them before invoke returns).
    const QList<QByteArray> typeNames = method.parameterTypes();
    QGenericArgument arguments[maxArguments];
    for (int i = 0; i < count; ++i) {
        const QVariant &value = record.arguments.at(i);
        int type = method.parameterType(i);
        if (type == QMetaType::UnknownType)
            type = QMetaType::type(typeNames.at(i).constData());
        const void *data = nullptr;
        if (type == QMetaType::QVariant) {
            data = &value;
        } else {
            // A value of another type (or none at all, as a recorder gives for a type it could
            // not copy) would be read as the parameter's type: skip the record instead.
            if (type == QMetaType::UnknownType || !value.isValid() || value.userType() != type)
                return false;
            data = value.constData();
        }
        arguments[i] = QGenericArgument(typeNames.at(i).constData(), data);
    }
    method.invoke(object, Qt::AutoConnection, arguments[0], arguments[1], arguments[2],
                  arguments[3], arguments[4], arguments[5], arguments[6], arguments[7],
                  arguments[8], arguments[9]);
    return true;
}

QMetaProperty propertyByNotifySignal(const QObject *object, const QMetaMethod &signal)
{
    if (!object)
        return QMetaProperty();
    const QMetaObject *meta = object->metaObject();
    for (int i = meta->propertyOffset(); i < meta->propertyCount(); ++i) {
        const QMetaProperty property = meta->property(i);
        if (property.hasNotifySignal() && property.notifySignal() == signal)
            return property;
    }
    return QMetaProperty();
}

QMetaMethod methodByName(const QObject *object, const QString &name)
{
    if (!object)
        return QMetaMethod();
    const QMetaObject *meta = object->metaObject();
    const QByteArray wanted = name.toLatin1();
    for (int i = meta->methodOffset(); i < meta->methodCount(); ++i) {
        const QMetaMethod method = meta->method(i);
        if (method.name() == wanted)
            return method;
    }
    return QMetaMethod();
}

QMetaProperty propertyByName(const QObject *object, const char *name)
{
    if (!object || !name)
        return QMetaProperty();
    const QMetaObject *meta = object->metaObject();
    const int index = meta->indexOfProperty(name);
    return index < 0 ? QMetaProperty() : meta->property(index);
}
