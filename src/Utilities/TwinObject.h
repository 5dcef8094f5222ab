#pragma once

#include "TwinTag.h"

#include <QGenericArgument>
#include <QObject>
#include <QSharedPointer>
#include <QString>
#include <QVariant>

#include <functional>
#include <memory>
#include <optional>
#include <type_traits>

class QThread;
class TwinPublications;

// Base of every class of a twin family: one service split into a backend, which does the work in
// a worker thread, and any number of frontends, each living in the thread that created it. All
// frontends of one twin name share the one live backend of that name (see TwinMgr).
//
// How to write a family "Chat" (three classes, all with Q_OBJECT):
//
//   // ChatTwin.h: what both halves have. Shared classes never call constructorBase().
//   class ChatTwin : public TwinObject {
//       Q_OBJECT
//   public:
//       using TwinObject::TwinObject;
//       Kind twinKind() const override { return KindTwin; }
//       virtual void twinFamilyMember() = 0;   // keeps the shared class abstract
//   signals:                                   // relayed from the backend to every frontend
//       void messageSent(QString text);
//   };
//
//   // ChatBackend.h: the worker. Constructed by the registry, without parent.
//   class ChatBackend final : public ChatTwin {
//       Q_OBJECT
//       Q_PROPERTY(QString input READ input WRITE setInput NOTIFY inputChanged)
//       Q_PROPERTY(int level READ level WRITE setLevel NOTIFY levelChanged)
//   public:
//       explicit ChatBackend(QObject *parent = nullptr) : ChatTwin(parent) {
//           // everything threadedConstructor() needs, then, last:
//           constructorBase();
//       }
//       Kind twinKind() const override { return KindBackend; }
//       void twinFamilyMember() override { }
//   public slots:
//       void send();                            // reached through ChatFrontend::sendLater()
//   signals:
//       void inputChanged(QString input);       // backends' notify signals carry no tag
//       void levelChanged(int level);
//   protected:
//       // Optional: QThread *backendThread() override { return networkThread(); }
//       void threadedConstructor() override;    // runs in the backend's thread
//   };
//
//   // ChatFrontend.h: the face that QML or another service creates.
//   class ChatFrontend final : public ChatTwin {
//       Q_OBJECT
//       Q_PROPERTY(QString input READ input WRITE setInput NOTIFY inputChanged)
//       Q_PROPERTY(int level READ level NOTIFY levelChanged)
//   public:
//       explicit ChatFrontend(QObject *parent = nullptr) : ChatTwin(parent) { constructorBase(); }
//       Kind twinKind() const override { return KindFrontend; }
//       const QMetaObject *twinBaseMetaObject() override { return &ChatTwin::staticMetaObject; }
//       QString twinName() override { return QStringLiteral("Chat"); }
//       void twinFamilyMember() override { }
//       Q_INVOKABLE void sendLater() { invokeBackend("send"); }
//   signals:
//       TWIN_WRITE void inputChanged(QString input);
//       TWIN_READ_SLOT(setLevel) void levelChanged(int level);
//   private slots:
//       void setLevel(int level);              // stores the value and emits levelChanged
//   };
//
//   // At start-up, before any frontend of the name exists:
//   TwinMgr::instance()->registerFrontend<ChatFrontend>(QStringLiteral("Chat"));
//   TwinMgr::instance()->registerBackend<ChatBackend>(QStringLiteral("Chat"));
//
// Rules that keep a family correct:
// - Only the leaf backend and frontend constructors call constructorBase(), as their last
//   statement: it pairs the object, and with a pure twinKind() an earlier call would abort.
//   Virtual calls made there reach the leaf, so make the leaves final: a class derived from a
//   leaf would be paired as that leaf (its twinName(), backendThread() and properties unseen).
//   A backend sets up all that threadedConstructor() needs before that call, because its thread
//   may run threadedConstructor() at once. A backend constructor must not construct frontends
//   (the registry is locked while it runs): create them in threadedConstructor().
// - Mirrored properties are declared on the leaf frontend and the leaf backend under the same
//   name; inherited properties are not mirrored. They are prepared and loaded in the order of
//   the frontend's Q_PROPERTY declarations, so declare them in the order they should arrive.
// - The tag on the frontend's notify signal picks the direction:
//   TWIN_WRITE: a change on any frontend is written into the backend; when the backend's
//     property has a notify signal, its changes are written into every attached frontend
//     without being sent back. Both halves' properties must be writable.
//   TWIN_READ: every change of the backend's property is written into every attached frontend.
//   TWIN_READ_SLOT(slot): every change of the backend's property calls that private slot of the
//     frontend, declared by the leaf frontend itself, with exactly one parameter of the
//     backend property's type (the slot name may not contain "_"). The backend connects the
//     slot when it attaches the frontend. A slot whose parameter does not fit the backend's
//     notify signal is not connected (a warning says so, in the backend's thread); only a load
//     then converts the value for it, when the value can be converted.
//   Untagged properties are not mirrored. Property values never appear in the logs.
// - Pairing copies no values. A frontend that needs the backend's current values calls
//   loadPropertiesFromBackendLater() and then waitForPropertiesLoaded(), in its own thread,
//   never in the backend's thread. The backend's thread runs on its own, though, and may
//   publish a value (emit a notify signal) after a frontend got the backend and before the
//   backend has attached that frontend, the one that made the backend included: when it
//   attaches the frontend, the backend hands it the current value of each TWIN_READ and
//   TWIN_READ_SLOT property published in between, once however often it was published, and
//   what it publishes afterwards reaches the frontend as any change does. So each publication
//   reaches a frontend once, as long as the backend publishes in its own thread: one made in
//   another thread while the backend attaches a frontend may reach that frontend twice or not
//   at all. Values published before the frontend got its backend are still the load's to bring.
// - A frontend method "fooLater(args)" queues the backend slot "foo" with invokeBackend("foo",
//   Q_ARG(type, value)...) or, type-checked, invokeBackend(&ChatBackend::foo, value...). Without
//   a backend (the twin name was not registered) the call does nothing.
// - Every signal that the frontend has and the shared class declares (with those of the classes
//   between it and TwinObject) is relayed from the backend to each frontend, in the frontend's
//   thread. Their argument types, and those of queued calls, must be registered meta-types.
// - A backend whose backendThread() names a thread it does not own lives there as soon as it is
//   made; its threadedConstructor() and every call to it wait until that thread runs.
// - A frontend's backend stays the same for the frontend's whole life; the backend lives while
//   at least one frontend does and is then deleted in its own thread, after every call queued
//   to it before.
class TwinObject : public QObject
{
    Q_OBJECT
public:
    enum Kind { KindNone = 0, KindBackend = 1, KindFrontend = 2, KindTwin = 3 };
    Q_ENUM(Kind)

    explicit TwinObject(QObject *parent = nullptr);
    ~TwinObject() override;

    // KindNone until constructorBase() has run, then what twinKind() said.
    Kind kind() const;

    // A frontend's backend, null when it has none; it never changes once set. Another service
    // may use it to reach the backend of a frontend that was handed to it.
    TwinObject *backend() const;
    QSharedPointer<TwinObject> sharedBackend() const;

    virtual Kind twinKind() const = 0;
    // Frontend: the shared class's meta-object, whose signals are relayed from the backend.
    // With none, every signal that the backend and the frontend both declare is relayed.
    virtual const QMetaObject *twinBaseMetaObject();
    // Frontend: its family's twin name, the key of TwinMgr.
    virtual QString twinName();

    // Frontend, its own thread: asks the backend for the values of every tagged property and
    // blocks until the backend's thread has queued them (with the readSlot calls) to this
    // frontend. Never call it in the backend's thread.
    Q_INVOKABLE void loadPropertiesFromBackendLater();
    // Frontend, its own thread: asks the backend for the same values without waiting: they are
    // applied as this thread's event loop gets to them, followed by loadProperiesCompleted().
    // Safe while the backend's thread may end (nothing then arrives) and while this frontend
    // may go (the backend touches it only while it lives).
    void loadPropertiesFromBackendQueued();
    // Frontend, its own thread: handles this thread's events until the values asked for by
    // loadPropertiesFromBackendLater() have been applied. Returns at once when none is awaited.
    Q_INVOKABLE void waitForPropertiesLoaded();

    // Test seam: runs in a frontend's thread while it is paired, once it has its backend and
    // before it connects to it; null switches it off. Lets a test have the backend publish in
    // that gap.
    static void setBeforeConnecting(std::function<void(TwinObject *frontend)> hook);

signals:
    void backendChanged(TwinObject *backend);
    void loadProperiesCompleted();
    // Emitted by the backend once threadedConstructor() has run, and re-emitted once by every
    // frontend whose pairing began before that: the one that made the backend always hears of
    // it, even when the backend's thread got there before the frontend had connected.
    void backendCreated();
    void frontendAboutToAttach(TwinObject *frontend);
    void frontendAboutToDetach(TwinObject *frontend);

public slots:
    // Used by the pairing step only: a frontend takes one backend, once.
    void setBackend(QSharedPointer<TwinObject> arg);

private slots:
    void onBackendChanged(TwinObject *);
    void setBackendProperty();
    void setFrontendProperty();
    void setFrontendWriteProperty();
    void enableBackendWriteBinding(QString);
    void enableBackendWriteBindingLater(QString propName);
    void disableBackendWriteBinding(QString propName);
    void disableBackendWriteBindingLater(QString propName);
    void attachFrontend(TwinObject *);
    void detachFrontend(TwinObject *);
    void loadPropertiesToFrontend(TwinObject *);
    void setPropertyValue(QString name, QVariant value);
    // Called on the other half's object from this half's thread; only posts the write.
    void setPropertyLater(const char *name, QVariant value);

protected:
    // The last statement of every leaf backend and frontend constructor (never of a shared
    // class). Backend: moves to backendThread(), starts an own thread, queues
    // threadedConstructor(). Frontend: gets the backend of twinName(), relays its signals, sets
    // up the mirroring and asks to be attached. Does its work once.
    virtual void constructorBase();
    // Frontend: the property mirroring set-up. Overrides call the base first.
    virtual void prepareAfterBackendChanged();
    // Backend: the thread to live in. By default a thread of the backend's own, made on the
    // first call, started by constructorBase() and ended with the backend.
    virtual QThread *backendThread();
    // Backend: initialisation that must run in the backend's thread.
    virtual void threadedConstructor();

    Q_INVOKABLE void threadedConstructorBase();

    // Backend, its thread: the frontends that hear its signals now, attached or asking to be, and
    // not being destroyed.
    QList<const TwinObject *> hearingFrontends() const;
    // Backend, its thread: the frontend is gone and hears nothing more.
    virtual void frontendDetached(const TwinObject *frontend);

    // Frontend: queues a call of the backend's slot or invokable `method` (its bare name) with
    // arguments written as Q_ARG(type, value), into the backend's thread. Returns whether it was
    // queued; without a backend nothing happens.
    bool invokeBackend(
        const char *method, QGenericArgument val0 = QGenericArgument(nullptr),
        QGenericArgument val1 = QGenericArgument(), QGenericArgument val2 = QGenericArgument(),
        QGenericArgument val3 = QGenericArgument(), QGenericArgument val4 = QGenericArgument(),
        QGenericArgument val5 = QGenericArgument(), QGenericArgument val6 = QGenericArgument(),
        QGenericArgument val7 = QGenericArgument(), QGenericArgument val8 = QGenericArgument(),
        QGenericArgument val9 = QGenericArgument());
    // The same, checked by the compiler: invokeBackend(&ChatBackend::setLevel, 3).
    template<class Backend, class... Params, class... Args>
    bool invokeBackend(void (Backend::*slot)(Params...), Args &&...args);

private:
    struct Private;
    struct FrontendRef;

    // Frontend: queues the write of its property's value into the backend, naming itself as the
    // writer, so that the value is not written back into it.
    void writeIntoBackendLater(TwinObject *backend, const QString &name, const QVariant &value);
    // Frontend, called from the backend's thread: writes the backend's value in this frontend's
    // thread without sending that value back.
    void applyBackendValueLater(const QString &name, const QVariant &value);
    void pairFrontend();
    void setUpBackend();
    void requestAttach();
    // Frontend, its own thread: re-emits the backend's creation, once.
    void relayBackendCreated();
    // Backend, its thread: queues to the frontend this backend's value of each of the frontend's
    // tagged properties (a load) or, with publishedAfter, of each TWIN_READ and TWIN_READ_SLOT
    // property last published after that number and before the hand-over began (the catching up
    // at the attachment).
    void handOverValues(TwinObject *frontend, std::optional<quint64> publishedAfter);
    // Backend, its thread, while it attaches the frontend: connects its notify signals to the
    // frontend's TWIN_READ_SLOT slots.
    void connectReadSlots(TwinObject *frontend);
    void warnNotPaired(const char *what) const;

    const std::unique_ptr<Private> m_twin;
};

template<class Backend, class... Params, class... Args>
bool TwinObject::invokeBackend(void (Backend::*slot)(Params...), Args &&...args)
{
    static_assert(std::is_base_of<TwinObject, Backend>::value,
                  "invokeBackend takes a slot of the family's backend class");
    Backend *target = qobject_cast<Backend *>(backend());
    if (!target) {
        if (!backend())
            warnNotPaired("invokeBackend");
        return false;
    }
    return QMetaObject::invokeMethod(
        target, [target, slot, args...]() { (target->*slot)(args...); }, Qt::AutoConnection);
}
