/*
 * Relays every like-named signal of a source object through this object.
 */
#include "QObjectNotifier.h"

#include "Utilities/SignalBinder.h"

QObjectNotifier::QObjectNotifier(QObject *parent)
    : QObject(parent)
{ }

void QObjectNotifier::bindSignalsFromObject(QObject *source)
{
    bindSignals(this, source, nullptr);
}
