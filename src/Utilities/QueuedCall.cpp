#include "QueuedCall.h"

#include <QMetaObject>
#include <QObject>

// Qt's private header; its source file is built without the precompiled headers and with Qt's
// private include folders (src/CMakeLists.txt).
#include <QtCore/private/qobject_p.h>

namespace QueuedCall {

int methodIndex(const QObject *receiver, const QEvent *event)
{
    if (!receiver || !event || event->type() != QEvent::MetaCall)
        return -1;
    // Other kinds of call events share the type (a blocking call of a function object, QML's).
    const auto *call = dynamic_cast<const QMetaCallEvent *>(event);
    if (!call)
        return -1;
    // A call through a slot object (a pointer to member, a function object) carries no method:
    // its index lies beyond the receiver's methods.
    const int index = call->id();
    return index >= 0 && index < receiver->metaObject()->methodCount() ? index : -1;
}

} // namespace QueuedCall
