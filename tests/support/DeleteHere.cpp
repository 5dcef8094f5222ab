#include "DeleteHere.h"

#include "HandlerNotifier.h"

#include <QMetaObject>
#include <QObject>
#include <QThread>
#include <QTimer>

namespace {

// A running handler's links from its socket are cut as its stop cuts them, by disconnection,
// before its destructor would: Qt 5.15 queues a packet to the handler holding a reference to the
// link's slot object with no lock held, and gives it back only if the link still has that object;
// the receiver's destructor takes it away meanwhile, so the object is never freed. A
// disconnection leaves it to the link, freed once no emission uses the socket's links. A running
// handler's socket lives (its stop disconnects from it too); a stopped one has no such links.
void cutSocketLinks(QObject *object)
{
    auto *handler = qobject_cast<HandlerOrNotifier *>(object);
    if (handler && handler->role() == HandlerOrNotifier::RoleHandler && handler->isHandlerRunning()
        && handler->socket())
        QObject::disconnect(handler->socket(), nullptr, handler, nullptr);
}

} // namespace

void deleteHere(QObject *object)
{
    if (!object)
        return;
    QThread *here = QThread::currentThread();
    QThread *home = object->thread();
    if (home && home != here && home->isRunning()) {
        QMetaObject::invokeMethod(
            object,
            [object, here] {
                cutSocketLinks(object);
                // Timers that move along are registered anew by a call queued to the object in
                // its new thread, which its deletion here drops, and Qt loses what it had kept
                // for that call. The object's end stops them all the same.
                for (QTimer *timer : object->findChildren<QTimer *>())
                    timer->stop();
                if (auto *timer = qobject_cast<QTimer *>(object))
                    timer->stop();
                object->moveToThread(here);
            },
            Qt::BlockingQueuedConnection);
    } else {
        cutSocketLinks(object);
    }
    delete object;
}
