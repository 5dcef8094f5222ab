#pragma once

#include <QList>
#include <QObject>

#include <functional>

class QThread;

// Takes the handlers of ended runs into the thread of a QML engine that may have been shown them,
// and deletes them there.
//
// Handlers live in worker threads, yet QML keeps data of its own on every object it is shown (the
// wrapper, the guards of the properties that hold it), and Qt makes, changes and tears down that
// data without a lock, for the engine's thread alone: an object destroyed in another thread frees
// its wrapper into the engine's heap from there, while the engine runs. So, while one of these
// lives, every handler gets that data at its birth, in the thread that makes it and before anyone
// else can see it; and a handler whose deletion comes in its own thread (at the end of its run)
// moves into this object's thread instead, and is deleted there.
//
// Made in the engine's thread, and destroyed once the engine is gone (the program makes it a child
// of the engine). The last one made is the one in use.
class HandlerHandOff : public QObject
{
    Q_OBJECT
public:
    // Makes QML's data on an object (and keeps QML from ever taking it over).
    using Prepare = std::function<void(QObject *)>;

    explicit HandlerHandOff(Prepare prepare, QObject *parent = nullptr);
    // Deletes the handlers taken and not deleted yet; from here on, handlers are deleted where
    // their deletion comes again.
    ~HandlerHandOff() override;

    // A handler's constructor, in the thread that makes it.
    static void prepare(QObject *handler);

    // Whether a hand-off of another thread than the handler's is in use.
    static bool isInUseFor(const QObject *handler);

    // The handler's own thread, as it is to be deleted: when a hand-off of another thread is in
    // use, runs `moveInto` with that thread (the handler lets go of its thread's resources and
    // moves itself there; never wait in it), then takes the handler and has it deleted there
    // soon; false, and nothing done, otherwise. The deletion may run the moment the handler is
    // taken, before this returns: the caller holds none of the handler's locks across this call
    // (`moveInto` may take them, and has released them by its return) and touches the handler no
    // more once it has answered true.
    static bool takeOver(QObject *handler, const std::function<void(QThread *)> &moveInto);

    // Test seam: runs in the handler's thread at the end of every taking, once the handler is the
    // interface's to delete, before takeOver returns; null switches it off. Lets a test have the
    // deletion run at the worst moment.
    static void setAfterTaking(std::function<void()> hook);

private:
    void deleteTaken();

    const Prepare m_prepare;
    // Under the lock of the hand-offs in use.
    QList<QObject *> m_taken;
};
