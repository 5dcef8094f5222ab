// Shows the Qt 5.15 fault that sanitizers/lsan.supp names for Qt Quick's OpenGL ShaderEffect, with
// nothing of Qt Quick: a thread emits a signal that has no argument, queued through a
// pointer-to-member link to a receiver of the main thread, while the main thread ends the
// receiver. Qt's queued_activate (qobject.cpp) takes a reference to the link's slot object, lets
// go of its lock to make the queued call's event, and on taking the lock again gives the reference
// back only if the link is still marked as having a slot object. The receiver's destructor clears
// that mark meanwhile, so the 32-byte slot object is never freed: LeakSanitizer reports it, from
// the connect below, every run. With --disconnect the link is cut by a disconnection before the
// receiver goes, which leaves the mark alone: the object is freed and nothing is reported.
// Qt Quick's ShaderEffect node is such a sender: it lives in the render thread and emits
// dirtyTexture there, to its effect, which the main thread ends with its item.

#include <QCoreApplication>
#include <QObject>
#include <QSemaphore>

#include <sanitizer/allocator_interface.h>

#include <cstdio>
#include <cstring>
#include <thread>

namespace {

// Holds a thread in the middle of Qt's queuing of a call: the one allocation Qt makes there, for a
// signal with no argument, is the call's event, and it is the first one the thread makes after
// armThisThread(), which a direct link of the sender's calls when it comes before the queued one.
// The hook is the sanitizers' own, called after every allocation in the allocating thread (Qt's
// hook for tools sees only new QObjects, and Qt makes none there).
class QueuingHold
{
public:
    QueuingHold()
    {
        s_current = this;
        // The sanitizers take a pair of hooks or none.
        m_installed = __sanitizer_install_malloc_and_free_hooks(&QueuingHold::allocated,
                                                                [](const volatile void *) {});
    }
    ~QueuingHold()
    {
        letGo();
        s_current = nullptr;
    }
    QueuingHold(const QueuingHold &) = delete;
    QueuingHold &operator=(const QueuingHold &) = delete;

    static void armThisThread() { t_armed = true; }
    bool waitUntilHeld() { return m_installed && m_held.tryAcquire(1, 10000); }
    void letGo() { m_go.release(); }

private:
    static void allocated(const volatile void *, size_t)
    {
        if (!t_armed || !s_current)
            return;
        t_armed = false;
        s_current->m_held.release();
        s_current->m_go.tryAcquire(1, 10000);
    }

    static inline QueuingHold *s_current = nullptr;
    static inline thread_local bool t_armed = false;
    bool m_installed = false;
    QSemaphore m_held;
    QSemaphore m_go;
};

} // namespace

// Plays Qt Quick's ShaderEffect node: emits in a thread of its own.
class Sender : public QObject
{
    Q_OBJECT
signals:
    void dirty();
};

// Plays the ShaderEffect: lives in the main thread, which ends it.
class Receiver : public QObject
{
    Q_OBJECT
public:
    int calls = 0;

public slots:
    void onDirty() { ++calls; }
};

int main(int argc, char *argv[])
{
    QCoreApplication app(argc, argv);
    const bool disconnectFirst = argc == 2 && std::strcmp(argv[1], "--disconnect") == 0;
    if (argc != 1 && !disconnectFirst) {
        std::fprintf(stderr, "usage: tiralo-lsan-queued-slot-sample [--disconnect]\n");
        return 2;
    }

    Sender sender;
    QObject marker;
    bool armNext = false;
    // Before the receiver's link: called in the emitting thread just before Qt queues to it.
    QObject::connect(
        &sender, &Sender::dirty, &marker,
        [&armNext] {
            if (armNext)
                QueuingHold::armThisThread();
        },
        Qt::DirectConnection);
    auto *receiver = new Receiver;
    QObject::connect(&sender, &Sender::dirty, receiver, &Receiver::onDirty);

    // A first emission, not held, so that Qt has noted the signal's argument types (an allocation
    // of its own before the window) and the link is seen to queue.
    std::thread([&sender] { emit sender.dirty(); }).join();
    QCoreApplication::sendPostedEvents(receiver, QEvent::MetaCall);
    if (receiver->calls != 1) {
        std::fprintf(stderr, "tiralo-lsan-queued-slot-sample: the queued call did not come\n");
        return 1;
    }

    QueuingHold hold;
    armNext = true;
    std::thread emitter([&sender] { emit sender.dirty(); });
    const bool held = hold.waitUntilHeld();
    if (disconnectFirst)
        QObject::disconnect(&sender, nullptr, receiver, nullptr);
    delete receiver;
    hold.letGo();
    emitter.join();
    if (!held) {
        std::fprintf(stderr, "tiralo-lsan-queued-slot-sample: the emitting thread was not held\n");
        return 1;
    }
    return 0;
}

#include "lsan_queued_slot_sample.moc"
