#include "DeleteHere.h"

#include <QMetaObject>
#include <QObject>
#include <QThread>
#include <QTimer>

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
    }
    delete object;
}
