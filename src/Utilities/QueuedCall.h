#pragma once

class QEvent;
class QObject;

// What a queued call waiting in an event queue will do, read before it is delivered: Qt says so
// only in its private event class, so this is the one place that reads it.
namespace QueuedCall {

// The index, in the receiver's meta-object, of the method that a queued call to `receiver`
// (an event of type QEvent::MetaCall) invokes: the slot or signal of a connection made by
// method (a QMetaMethod, SIGNAL() and SLOT()), or of QMetaMethod::invoke. -1 for a call that
// names no method (a connection by pointer to member or to a function object, an invokeMethod
// with a functor) and for any other event.
int methodIndex(const QObject *receiver, const QEvent *event);

} // namespace QueuedCall
