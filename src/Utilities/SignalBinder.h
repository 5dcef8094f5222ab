#pragma once

#include <QMetaMethod>
#include <QMetaProperty>
#include <QString>
#include <QVariantList>

class QObject;

// One saved emission of a signal: its normalized signature and one value per parameter.
struct SignalRecord
{
    QString signature;
    QVariantList arguments;
};

// Connects every signal of the receiver that the source also declares with the same normalized
// signature (QObject's own members excepted) so that the receiver re-emits it. The source's
// members are looked up in sourceMetaObject, or in the source's own meta-object when it is null.
// Binding a pair twice doubles every relay.
void bindSignals(QObject *receiver, QObject *source, const QMetaObject *sourceMetaObject = nullptr);

// Emits the recorded signal again on the object, synchronously in the object's thread and queued
// from any other. Returns false, and emits nothing, when the object has no member of that
// signature or when the saved values do not fit its parameters one for one.
bool emitSavedSignal(QObject *object, const SignalRecord &record);

// The first property declared by the object's own class whose notify signal is the given signal.
QMetaProperty propertyByNotifySignal(const QObject *object, const QMetaMethod &signal);

// The first method declared by the object's own class with that bare name (case-sensitive).
QMetaMethod methodByName(const QObject *object, const QString &name);

// The property of that name, inherited ones included.
QMetaProperty propertyByName(const QObject *object, const char *name);
