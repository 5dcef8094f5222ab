#pragma once

#include "TestWaits.h"

#include <QList>
#include <QMetaMethod>
#include <QObject>
#include <QTest>
#include <QVariant>
#include <QVector>

// Records a signal as QSignalSpy does, but through a queued connection: each record is made in
// the spy's own thread (the test's), whatever thread emits, so the test reads the records
// without racing the emitting thread. Records arrive while the test's thread handles events
// (wait(), QTRY_*, QTest::qWait). The signal's argument types must be registered meta-types,
// as for any queued connection.
class QueuedSignalSpy : public QObject, public QList<QList<QVariant>>
{
public:
    template<typename Func>
    QueuedSignalSpy(const typename QtPrivate::FunctionPointer<Func>::Object *sender, Func signal)
    {
        const QMetaMethod method = QMetaMethod::fromSignal(signal);
        for (int i = 0; i < method.parameterCount(); ++i)
            m_types << method.parameterType(i);
        static const int memberOffset = QObject::staticMetaObject.methodCount();
        m_valid = QMetaObject::connect(sender, method.methodIndex(), this, memberOffset,
                                       Qt::QueuedConnection, nullptr)
            && !m_types.contains(QMetaType::UnknownType);
    }

    bool isValid() const { return m_valid; }

    // True once a record more than before has arrived within the time.
    bool wait(int timeout = 5000)
    {
        const int before = count();
        return QTest::qWaitFor([this, before] { return count() > before; },
                               TestWaits::scaled(timeout));
    }

    int qt_metacall(QMetaObject::Call call, int methodId, void **args) override
    {
        methodId = QObject::qt_metacall(call, methodId, args);
        if (methodId < 0)
            return methodId;
        if (call == QMetaObject::InvokeMetaMethod) {
            if (methodId == 0) {
                QList<QVariant> record;
                for (int i = 0; i < m_types.size(); ++i) {
                    if (m_types.at(i) == QMetaType::QVariant)
                        record << *static_cast<QVariant *>(args[i + 1]);
                    else
                        record << QVariant(m_types.at(i), args[i + 1]);
                }
                append(record);
            }
            --methodId;
        }
        return methodId;
    }

private:
    QVector<int> m_types;
    bool m_valid = false;
};
