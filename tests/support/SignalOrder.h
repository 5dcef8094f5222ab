#pragma once

#include <QMetaMethod>
#include <QObject>
#include <QStringList>

// The names of watched signals in the order they were emitted, for checks of signal order.
// Direct connections: the signals must come from the test's own thread.
class SignalOrder : public QObject
{
public:
    template<typename Func>
    void watch(const typename QtPrivate::FunctionPointer<Func>::Object *sender, Func signal)
    {
        const QString name = QString::fromLatin1(QMetaMethod::fromSignal(signal).name());
        connect(sender, signal, this, [this, name] { seen.append(name); });
    }

    QStringList seen;
};
