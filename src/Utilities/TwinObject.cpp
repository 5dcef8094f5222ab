#include "TwinObject.h"

#include "LifeGuard.h"
#include "Logger/Log.h"
#include "Logger/LogCategories.h"
#include "SignalBinder.h"
#include "TwinMgr.h"

#include <QCoreApplication>
#include <QEventLoop>
#include <QMetaMethod>
#include <QMetaProperty>
#include <QMutex>
#include <QMutexLocker>
#include <QThread>

#include <atomic>
#include <functional>
#include <vector>

namespace {

using Guard = LifeGuard<TwinObject>;

// Queued calls carry a frontend pointer; setBackend takes the shared reference.
const bool s_metaTypesRegistered =
    (qRegisterMetaType<TwinObject *>("TwinObject*"),
     qRegisterMetaType<QSharedPointer<TwinObject>>("QSharedPointer<TwinObject>"), true);

// Members of TwinObject itself, reached through its own meta-object: calling into a frontend
// from the backend's thread must not go through the frontend's virtual metaObject(), which
// another thread may be tearing down.
QMetaMethod twinMethod(const char *signature)
{
    const QMetaObject &meta = TwinObject::staticMetaObject;
    return meta.method(meta.indexOfMethod(signature));
}

// An object as the debug stream prints one, "ClassName(0x...)", from a class name known in
// advance rather than from the object.
struct ObjectLabel
{
    const char *className;
    const void *address;
};

QDebug operator<<(QDebug debug, const ObjectLabel &label)
{
    QDebugStateSaver saver(debug);
    debug.nospace() << label.className << '(' << label.address << ')';
    return debug;
}

// The first method that the class itself declares under that bare name.
QMetaMethod ownMethodByName(const QMetaObject *meta, const QString &name)
{
    const QByteArray wanted = name.toLatin1();
    for (int i = meta->methodOffset(); i < meta->methodCount(); ++i) {
        if (meta->method(i).name() == wanted)
            return meta->method(i);
    }
    return QMetaMethod();
}

// The first property whose notify signal is the given method, the class's own properties first.
QMetaProperty propertyByNotifyIndex(const QMetaObject *meta, int signalIndex)
{
    if (signalIndex < 0)
        return QMetaProperty();
    for (int i = meta->propertyOffset(); i < meta->propertyCount(); ++i) {
        if (meta->property(i).notifySignalIndex() == signalIndex)
            return meta->property(i);
    }
    for (int i = 0; i < meta->propertyOffset(); ++i) {
        if (meta->property(i).notifySignalIndex() == signalIndex)
            return meta->property(i);
    }
    return QMetaProperty();
}

TwinTag tagOf(const QMetaProperty &property)
{
    return TwinTag::parse(property.hasNotifySignal() ? property.notifySignal().tag() : "");
}

// The test seam of TwinObject::setBeforeConnecting.
QMutex s_hookLock;
std::function<void(TwinObject *)> s_beforeConnecting;

} // namespace

// A backend's record of when each of its properties was last published (its notify signal
// emitted), numbered on the backend's count of publications. A frontend takes the count when it
// gets its backend; whatever was published after that and before the backend attached the
// frontend, the backend hands it then. The record connects from the backend's construction on,
// before its threadedConstructor() can publish anything.
class TwinPublications : public QObject
{
    Q_OBJECT
public:
    explicit TwinPublications(TwinObject *backend);

    // Any thread: the number of the latest publication so far.
    quint64 count() const { return m_count.load(std::memory_order_acquire); }
    // The number of the property's latest publication, 0 when it never was.
    quint64 lastOf(int propertyIndex) const
    {
        return propertyIndex >= 0 && size_t(propertyIndex) < m_last.size()
            ? m_last[size_t(propertyIndex)].load(std::memory_order_acquire)
            : 0;
    }
    // The publishing thread: numbers a publication of the property.
    void record(int propertyIndex)
    {
        const quint64 number = m_count.fetch_add(1, std::memory_order_acq_rel) + 1;
        m_last[size_t(propertyIndex)].store(number, std::memory_order_release);
    }

private:
    std::atomic<quint64> m_count{0};
    std::vector<std::atomic<quint64>> m_last;
};

// Records the publications of one property, connected to its notify signal alone. Knowing its
// property, it asks nothing of the emission: Qt tells a slot which signal called it only when the
// slot's object lives in the emitting thread, and a backend's setter may run in another.
class TwinPublicationMark : public QObject
{
    Q_OBJECT
public:
    TwinPublicationMark(TwinPublications *publications, int propertyIndex)
        : QObject(publications)
        , m_publications(publications)
        , m_propertyIndex(propertyIndex)
    { }

public slots:
    void record() { m_publications->record(m_propertyIndex); }

private:
    TwinPublications *const m_publications;
    const int m_propertyIndex;
};

TwinPublications::TwinPublications(TwinObject *backend)
    : m_last(size_t(backend->metaObject()->propertyCount()))
{
    const QMetaObject *meta = backend->metaObject();
    static const QMetaMethod record = TwinPublicationMark::staticMetaObject.method(
        TwinPublicationMark::staticMetaObject.indexOfSlot("record()"));
    for (int i = 0; i < meta->propertyCount(); ++i) {
        const QMetaProperty property = meta->property(i);
        if (!property.hasNotifySignal())
            continue;
        // Direct: recorded in the publishing thread, before any frontend hears of it. The marks
        // are the record's children, so they go with it into the backend's thread.
        connect(backend, property.notifySignal(), new TwinPublicationMark(this, i), record,
                Qt::DirectConnection);
    }
}

// A frontend as its backend knows it: the pointer, the frontend's life guard and its class name,
// all taken in the frontend's own thread while it surely lived.
struct TwinObject::FrontendRef
{
    TwinObject *object = nullptr;
    std::shared_ptr<Guard> guard;
    const char *className = "TwinObject";
    // The backend's count of publications when the frontend got it: later ones it may have missed.
    quint64 publicationsSeen = 0;
};

struct TwinObject::Private
{
    explicit Private(TwinObject *owner)
        : guard(std::make_shared<Guard>(owner))
    { }

    Kind kind = KindNone;

    // Frontend, written only while it is constructed.
    QSharedPointer<TwinObject> backendRef;
    TwinObject *backend = nullptr;
    // The class that paired: its own properties and methods are the mirrored ones. Taken at
    // pairing so that a meta-object added later (QML adds one for its own properties) changes
    // nothing.
    const QMetaObject *meta = nullptr;
    // Only the pairing step hands a frontend its backend.
    bool pairing = false;
    bool paired = false;
    // Loads asked for and not yet completed; frontend's thread only.
    int loadsAwaited = 0;
    // Frontend's thread only: whether its backend had announced its creation when the pairing
    // began, and whether this frontend has re-emitted it.
    bool createdBeforePairing = false;
    bool createdRelayed = false;
    // Frontend's thread only: the backend's value being written into this frontend, whose own
    // notify signal must not carry it back.
    QString applyingName;
    QVariant applyingValue;
    // Frontend: the backend's count of publications when the pairing got the backend, none for
    // the backend it made itself.
    quint64 publicationsSeen = 0;

    // Backend.
    std::unique_ptr<TwinPublications> publications;
    QThread *ownThread = nullptr;
    bool threadedConstructed = false;
    // Set in the backend's thread before it announces its creation; read by pairing frontends.
    std::atomic<bool> created{false};
    // Attach requests in the order they were made, each with its frontend's guard; filled in the
    // frontends' threads and taken in the backend's.
    QMutex pendingLock;
    std::vector<FrontendRef> pending;
    // Backend's thread only.
    std::vector<FrontendRef> frontends;
    // Backend's thread only: the frontend whose value is being written into this backend, and
    // that value, which the frontend already shows.
    const TwinObject *writer = nullptr;
    QString writtenName;
    QVariant writtenValue;

    // Cleared first in the destructor: a backend touches a frontend only while holding it.
    const std::shared_ptr<Guard> guard;
};

TwinObject::TwinObject(QObject *parent)
    : QObject(parent)
    , m_twin(std::make_unique<Private>(this))
{
    Q_UNUSED(s_metaTypesRegistered)
    // First listener of the completion, so a waiting loop sees the count already lowered.
    connect(this, &TwinObject::loadProperiesCompleted, this, [this] {
        if (m_twin->loadsAwaited > 0)
            --m_twin->loadsAwaited;
    });
}

TwinObject::~TwinObject()
{
    // Before anything else: a backend handing this frontend a value finishes first, and none
    // starts afterwards.
    m_twin->guard->clear();

    if (QThread *own = m_twin->ownThread) {
        m_twin->ownThread = nullptr;
        if (QThread::currentThread() == own) {
            // The thread ends once the current event is done; its object lives in the main
            // thread, so that thread deletes it even when the thread that made the backend is
            // gone.
            connect(own, &QThread::finished, own, &QObject::deleteLater);
            own->quit();
        } else {
            own->quit();
            own->wait();
            delete own;
        }
    }

    if (TwinObject *backend = m_twin->backend) {
        // Nothing of the backend reaches this object any more, not even the relay of its own
        // detach request.
        disconnect(backend, nullptr, this, nullptr);
        emit backend->frontendAboutToDetach(this);
        m_twin->backend = nullptr;
        // May post the backend's deletion: the backend's thread then handles the detach request
        // before it.
        m_twin->backendRef.reset();
    }
}

TwinObject::Kind TwinObject::kind() const
{
    return m_twin->kind;
}

TwinObject *TwinObject::backend() const
{
    return m_twin->backend;
}

QSharedPointer<TwinObject> TwinObject::sharedBackend() const
{
    return m_twin->backendRef;
}

const QMetaObject *TwinObject::twinBaseMetaObject()
{
    return nullptr;
}

QString TwinObject::twinName()
{
    return QString();
}

QThread *TwinObject::backendThread()
{
    if (!m_twin->ownThread) {
        m_twin->ownThread = new QThread;
        m_twin->ownThread->setObjectName(QString::fromLatin1(metaObject()->className()));
        // The thread object outlives the thread that made the backend (any frontend's thread):
        // the main thread deletes it once it has finished.
        if (QCoreApplication *application = QCoreApplication::instance())
            m_twin->ownThread->moveToThread(application->thread());
    }
    return m_twin->ownThread;
}

void TwinObject::threadedConstructor() { }

void TwinObject::threadedConstructorBase()
{
    if (m_twin->threadedConstructed)
        return;
    m_twin->threadedConstructed = true;
    threadedConstructor();
    m_twin->created.store(true, std::memory_order_release);
    emit backendCreated();
}

// --- Construction and pairing ---

void TwinObject::constructorBase()
{
    if (m_twin->kind == KindBackend || m_twin->kind == KindFrontend)
        return;
    m_twin->kind = twinKind();
    if (m_twin->kind == KindFrontend)
        pairFrontend();
    else if (m_twin->kind == KindBackend)
        setUpBackend();
}

void TwinObject::pairFrontend()
{
    m_twin->meta = metaObject();
    connect(this, &TwinObject::backendChanged, this, &TwinObject::onBackendChanged);
    m_twin->pairing = true;
    bool made = false;
    const QSharedPointer<TwinObject> backend = TwinMgr::backendFor(twinName(), &made);
    // The frontend that made its backend is paired before the creation, however soon the
    // backend's thread gets to it.
    m_twin->createdBeforePairing =
        backend && !made && backend->m_twin->created.load(std::memory_order_acquire);
    // A backend made here has published nothing this frontend could have heard of.
    m_twin->publicationsSeen = backend && !made && backend->m_twin->publications
        ? backend->m_twin->publications->count()
        : 0;
    setBackend(backend);
    m_twin->pairing = false;
}

void TwinObject::setUpBackend()
{
    QThread *thread = backendThread();
    m_twin->publications = std::make_unique<TwinPublications>(this);
    if (thread) {
        moveToThread(thread);
        m_twin->publications->moveToThread(thread);
    }
    if (m_twin->ownThread && m_twin->ownThread == thread && !thread->isRunning())
        thread->start(QThread::LowPriority);
    connect(this, &TwinObject::frontendAboutToAttach, this, &TwinObject::attachFrontend);
    connect(this, &TwinObject::frontendAboutToDetach, this, &TwinObject::detachFrontend);
    // Queued into the backend's thread ahead of any call a frontend makes. Queued even when the
    // backend stays in this thread: run here, it would run under the registry's lock, where
    // making the frontends it needs would deadlock.
    QMetaObject::invokeMethod(this, "threadedConstructorBase", Qt::QueuedConnection);
}

void TwinObject::setBackend(QSharedPointer<TwinObject> arg)
{
    if (arg.data() == m_twin->backend)
        return;
    // A second backend would leave the first one with a frontend that never detaches, and a
    // frontend paired late would have missed its set-up.
    if (!m_twin->pairing || m_twin->backend) {
        TLOG_CRITICAL(LogCat::Twins)
            << "A frontend takes one backend, at its construction:" << metaObject()->className();
        return;
    }
    m_twin->backendRef = arg;
    m_twin->backend = arg.data();
    emit backendChanged(m_twin->backend);
}

void TwinObject::onBackendChanged(TwinObject *)
{
    if (m_twin->paired || !m_twin->backend)
        return;
    m_twin->paired = true;
    TwinObject *backend = m_twin->backend;
    std::function<void(TwinObject *)> beforeConnecting;
    {
        QMutexLocker locker(&s_hookLock);
        beforeConnecting = s_beforeConnecting;
    }
    if (beforeConnecting)
        beforeConnecting(this);
    bindSignals(this, backend, twinBaseMetaObject());
    // The backend's thread runs from the moment the backend is made, so it may announce its
    // creation before this frontend, even the one that made it, has connected: the relay of the
    // creation goes through a slot that re-emits it once, and the announcement that came in
    // between is caught up with.
    static const QMetaMethod created = QMetaMethod::fromSignal(&TwinObject::backendCreated);
    disconnect(backend, created, this, created);
    connect(backend, &TwinObject::backendCreated, this, &TwinObject::relayBackendCreated);
    if (!m_twin->createdBeforePairing && backend->m_twin->created.load(std::memory_order_acquire))
        QMetaObject::invokeMethod(this, &TwinObject::relayBackendCreated, Qt::QueuedConnection);
    prepareAfterBackendChanged();
    requestAttach();
}

void TwinObject::requestAttach()
{
    TwinObject *backend = m_twin->backend;
    {
        QMutexLocker locker(&backend->m_twin->pendingLock);
        backend->m_twin->pending.push_back(
            FrontendRef{this, m_twin->guard, m_twin->meta->className(), m_twin->publicationsSeen});
    }
    static const QMetaMethod attach = twinMethod("frontendAboutToAttach(TwinObject*)");
    attach.invoke(backend, Qt::AutoConnection, Q_ARG(TwinObject *, this));
}

void TwinObject::attachFrontend(TwinObject *frontend)
{
    TLOG_DEBUG_NOFN(LogCat::Twins).noquote() << QString::asprintf(
        "%s: Frontend attached, %p", metaObject()->className(), static_cast<void *>(frontend));
    // Requests of one frontend arrive in the order they were made, so the oldest pending entry
    // of that address is this request's, even when a new frontend now has the address of a
    // destroyed one. An entry without a guard (an attach nobody requested) is never touched.
    FrontendRef ref;
    ref.object = frontend;
    {
        QMutexLocker locker(&m_twin->pendingLock);
        auto &pending = m_twin->pending;
        for (auto it = pending.begin(); it != pending.end(); ++it) {
            if (it->object == frontend) {
                ref = std::move(*it);
                pending.erase(it);
                break;
            }
        }
    }
    // A copy: handing values to a frontend of this very thread may attach or detach others.
    const FrontendRef attached = ref;
    m_twin->frontends.push_back(std::move(ref));
    const Guard::Access alive(attached.guard);
    if (!alive)
        return;
    // From here on the frontend hears every publication: the read properties through the list
    // above, the read slots through the connections made now. Both happen in this thread, so a
    // publication made in this thread comes either before this point, and is handed over below
    // if the frontend got this backend before it, or after it, and reaches the frontend on its
    // own; never both. One made in another thread while this runs may reach the frontend twice
    // or not at all. Connected at pairing in the frontend's thread instead, a slot would get a
    // publication made before this point twice.
    connectReadSlots(alive.get());
    handOverValues(alive.get(), attached.publicationsSeen);
}

void TwinObject::connectReadSlots(TwinObject *frontend)
{
    const QMetaObject *meta = frontend->m_twin->meta;
    for (int i = meta->propertyOffset(); i < meta->propertyCount(); ++i) {
        const QMetaProperty property = meta->property(i);
        const TwinTag tag = tagOf(property);
        if (tag.kind != TwinTag::ReadSlot)
            continue;
        const QMetaProperty backendProperty = propertyByName(this, property.name());
        const QMetaMethod slot = ownMethodByName(meta, tag.slotName);
        if (!slot.isValid() || !backendProperty.hasNotifySignal())
            continue;
        const QMetaMethod notify = backendProperty.notifySignal();
        if (!QMetaObject::checkConnectArgs(notify, slot)) {
            TLOG_WARNING(LogCat::Twins)
                << "Twin Backend" << ObjectLabel{metaObject()->className(), this}
                << ": READ_SLOT method" << slot.methodSignature() << "of"
                << ObjectLabel{meta->className(), frontend} << "does not fit"
                << notify.methodSignature() << "and is not connected";
            continue;
        }
        // By index, through the class's meta-object taken at pairing: connecting by QMetaMethod
        // asks the receiver for its metaObject(), which for a frontend that QML made builds QML's
        // meta-object in this thread while the frontend's own thread may be building or reading
        // it.
        QMetaObject::connect(this, notify.methodIndex(), frontend, slot.methodIndex());
    }
}

QList<const TwinObject *> TwinObject::hearingFrontends() const
{
    QList<const TwinObject *> hearing;
    const auto add = [&hearing](const FrontendRef &ref) {
        if (ref.guard && !ref.guard->isRetiring() && !hearing.contains(ref.object))
            hearing.append(ref.object);
    };
    for (const FrontendRef &ref : m_twin->frontends)
        add(ref);
    QMutexLocker locker(&m_twin->pendingLock);
    for (const FrontendRef &ref : m_twin->pending)
        add(ref);
    return hearing;
}

void TwinObject::frontendDetached(const TwinObject *) { }

void TwinObject::setBeforeConnecting(std::function<void(TwinObject *)> hook)
{
    QMutexLocker locker(&s_hookLock);
    s_beforeConnecting = std::move(hook);
}

void TwinObject::detachFrontend(TwinObject *frontend)
{
    TLOG_DEBUG_NOFN(LogCat::Twins).noquote() << QString::asprintf(
        "%s: Frontend detached, %p", metaObject()->className(), static_cast<void *>(frontend));
    auto &frontends = m_twin->frontends;
    for (auto it = frontends.begin(); it != frontends.end(); ++it) {
        if (it->object == frontend) {
            frontends.erase(it);
            break;
        }
    }
    frontendDetached(frontend);
}

void TwinObject::relayBackendCreated()
{
    if (m_twin->createdRelayed)
        return;
    m_twin->createdRelayed = true;
    emit backendCreated();
}

// --- Property mirroring ---

void TwinObject::prepareAfterBackendChanged()
{
    TwinObject *backend = m_twin->backend;
    if (m_twin->kind != KindFrontend || !backend)
        return;
    static const QMetaMethod writeBack = twinMethod("setFrontendWriteProperty()");
    static const QMetaMethod readBack = twinMethod("setFrontendProperty()");
    const QMetaObject *meta = m_twin->meta;
    const QString name = twinName();
    const ObjectLabel self{meta->className(), this};
    for (int i = meta->propertyOffset(); i < meta->propertyCount(); ++i) {
        const QMetaProperty property = meta->property(i);
        const QMetaProperty backendProperty = propertyByName(backend, property.name());
        const QMetaMethod backendNotify =
            backendProperty.isValid() ? backendProperty.notifySignal() : QMetaMethod();
        // The notify signal reports this frontend's own changes only; a relayed backend signal
        // must not drive it.
        if (property.hasNotifySignal())
            disconnect(backend, QMetaMethod(), this, property.notifySignal());

        const TwinTag tag = tagOf(property);
        switch (tag.kind) {
        case TwinTag::Write:
            enableBackendWriteBinding(QString::fromLatin1(property.name()));
            if (backendNotify.isValid())
                connect(backend, backendNotify, backend, writeBack, Qt::UniqueConnection);
            break;
        case TwinTag::Read:
            if (backendNotify.isValid())
                connect(backend, backendNotify, backend, readBack, Qt::UniqueConnection);
            break;
        case TwinTag::ReadSlot:
            // Connected by the backend when it attaches this frontend (connectReadSlots).
            break;
        case TwinTag::None:
            break;
        }
        TLOG_DEBUG(LogCat::TwinsDebug) << "Prepare" << self << ": Property" << property.name()
                                       << "in twins" << name << "has tag" << tag.kindText;
    }
}

void TwinObject::enableBackendWriteBinding(QString propName)
{
    static const QMetaMethod push = twinMethod("setBackendProperty()");
    const QMetaObject *meta = m_twin->meta ? m_twin->meta : metaObject();
    const QMetaProperty property =
        meta->property(meta->indexOfProperty(propName.toLatin1().constData()));
    if (property.hasNotifySignal())
        connect(this, property.notifySignal(), this, push);
}

void TwinObject::disableBackendWriteBinding(QString propName)
{
    static const QMetaMethod push = twinMethod("setBackendProperty()");
    const QMetaObject *meta = m_twin->meta ? m_twin->meta : metaObject();
    const QMetaProperty property =
        meta->property(meta->indexOfProperty(propName.toLatin1().constData()));
    if (property.hasNotifySignal())
        disconnect(this, property.notifySignal(), this, push);
}

void TwinObject::enableBackendWriteBindingLater(QString propName)
{
    static const QMetaMethod enable = twinMethod("enableBackendWriteBinding(QString)");
    enable.invoke(this, Qt::AutoConnection, Q_ARG(QString, propName));
}

void TwinObject::disableBackendWriteBindingLater(QString propName)
{
    static const QMetaMethod disable = twinMethod("disableBackendWriteBinding(QString)");
    disable.invoke(this, Qt::AutoConnection, Q_ARG(QString, propName));
}

void TwinObject::setPropertyLater(const char *name, QVariant value)
{
    static const QMetaMethod set = twinMethod("setPropertyValue(QString,QVariant)");
    set.invoke(this, Qt::AutoConnection, Q_ARG(QString, QString::fromLatin1(name)),
               Q_ARG(QVariant, value));
}

void TwinObject::setPropertyValue(QString name, QVariant value)
{
    const QMetaObject *meta = metaObject();
    const int index = meta->indexOfProperty(name.toLatin1().constData());
    // An invalid value would be written as the type's default: refuse it like any other failure.
    if (index < 0 || !value.isValid() || !meta->property(index).write(this, value)) {
        TLOG_CRITICAL(LogCat::Twins)
            << "Can't set property" << name << "in class" << meta->className();
    }
}

void TwinObject::setBackendProperty()
{
    TwinObject *backend = m_twin->backend;
    if (!backend || sender() != this || !m_twin->meta)
        return;
    const QMetaObject *meta = m_twin->meta;
    const QMetaProperty property = propertyByNotifyIndex(meta, senderSignalIndex());
    if (!property.isValid())
        return;
    const QVariant value = property.read(this);
    // The backend's own value coming in is not sent back; anything else written meanwhile (a
    // key typed in reaction to it) is.
    if (m_twin->applyingName == QLatin1String(property.name()) && value == m_twin->applyingValue)
        return;
    TLOG_DEBUG(LogCat::TwinsDebug)
        << ObjectLabel{meta->className(), this} << ": Set backend property" << property.name();
    writeIntoBackendLater(backend, QString::fromLatin1(property.name()), value);
}

void TwinObject::writeIntoBackendLater(TwinObject *backend, const QString &name,
                                       const QVariant &value)
{
    const TwinObject *writer = this;
    QMetaObject::invokeMethod(
        backend,
        [backend, writer, name, value] {
            // Only compared, never followed: the writer may be gone by now.
            backend->m_twin->writer = writer;
            backend->m_twin->writtenName = name;
            backend->m_twin->writtenValue = value;
            backend->setPropertyValue(name, value);
            backend->m_twin->writer = nullptr;
            backend->m_twin->writtenName.clear();
            backend->m_twin->writtenValue = QVariant();
        },
        Qt::AutoConnection);
}

void TwinObject::applyBackendValueLater(const QString &name, const QVariant &value)
{
    QMetaObject::invokeMethod(
        this,
        [this, name, value] {
            m_twin->applyingName = name;
            m_twin->applyingValue = value;
            setPropertyValue(name, value);
            m_twin->applyingName.clear();
            m_twin->applyingValue = QVariant();
        },
        Qt::AutoConnection);
}

void TwinObject::setFrontendWriteProperty()
{
    if (m_twin->kind != KindBackend || sender() != this)
        return;
    const QMetaProperty property = propertyByNotifyIndex(metaObject(), senderSignalIndex());
    if (!property.isValid())
        return;
    const QVariant value = property.read(this);
    const QString name = QString::fromLatin1(property.name());
    const ObjectLabel self{metaObject()->className(), this};
    // The frontend that wrote this very value shows it already: written back, it would undo
    // what was typed there meanwhile. A value of the backend's own still reaches it.
    const TwinObject *writer =
        m_twin->writtenName == name && value == m_twin->writtenValue ? m_twin->writer : nullptr;
    // A copy: a frontend in this very thread is written at once and may attach or detach others.
    const std::vector<FrontendRef> frontends = m_twin->frontends;
    for (const FrontendRef &ref : frontends) {
        if (writer && ref.object == writer)
            continue;
        const Guard::Access alive(ref.guard);
        if (!alive)
            continue;
        TLOG_DEBUG(LogCat::TwinsDebug) << self << ": Set frontend write property" << property.name()
                                       << "in" << ObjectLabel{ref.className, ref.object};
        // Written in the frontend's thread; it does not send this value back.
        ref.object->applyBackendValueLater(name, value);
    }
}

void TwinObject::setFrontendProperty()
{
    if (m_twin->kind != KindBackend || sender() != this)
        return;
    const QMetaProperty property = propertyByNotifyIndex(metaObject(), senderSignalIndex());
    if (!property.isValid())
        return;
    const QVariant value = property.read(this);
    const ObjectLabel self{metaObject()->className(), this};
    const std::vector<FrontendRef> frontends = m_twin->frontends;
    for (const FrontendRef &ref : frontends) {
        const Guard::Access alive(ref.guard);
        if (!alive)
            continue;
        TLOG_DEBUG(LogCat::TwinsDebug) << self << ": Set frontend read property" << property.name()
                                       << "in" << ObjectLabel{ref.className, ref.object};
        ref.object->setPropertyLater(property.name(), value);
    }
}

// --- Loading the backend's values ---

void TwinObject::loadPropertiesFromBackendLater()
{
    TwinObject *backend = m_twin->backend;
    if (!backend) {
        warnNotPaired("loadPropertiesFromBackendLater");
        return;
    }
    if (QThread::currentThread() == backend->thread()) {
        // A blocking call into the caller's own thread would wait for itself.
        TLOG_CRITICAL(LogCat::Twins) << metaObject()->className()
                                     << ": loading the backend's properties from the backend's "
                                        "own thread";
        Q_ASSERT_X(false, "TwinObject::loadPropertiesFromBackendLater",
                   "called in the backend's own thread");
        return;
    }
    static const QMetaMethod load = twinMethod("loadPropertiesToFrontend(TwinObject*)");
    ++m_twin->loadsAwaited;
    if (!load.invoke(backend, Qt::BlockingQueuedConnection, Q_ARG(TwinObject *, this)))
        --m_twin->loadsAwaited;
}

void TwinObject::loadPropertiesFromBackendQueued()
{
    TwinObject *backend = m_twin->backend;
    if (!backend) {
        warnNotPaired("loadPropertiesFromBackendQueued");
        return;
    }
    const std::weak_ptr<Guard> guard = m_twin->guard;
    QMetaObject::invokeMethod(
        backend,
        [backend, guard] {
            const Guard::Access alive(guard.lock());
            if (alive)
                backend->loadPropertiesToFrontend(alive.get());
        },
        Qt::QueuedConnection);
}

void TwinObject::loadPropertiesToFrontend(TwinObject *frontend)
{
    // The frontend lives until this returns: its thread is blocked in
    // loadPropertiesFromBackendLater, or its guard is held by loadPropertiesFromBackendQueued.
    if (!frontend || m_twin->kind != KindBackend)
        return;
    handOverValues(frontend, std::nullopt);
    // Queued behind every value above, so it arrives when they have been applied.
    static const QMetaMethod completed = twinMethod("loadProperiesCompleted()");
    completed.invoke(frontend, Qt::AutoConnection);
}

void TwinObject::handOverValues(TwinObject *frontend, std::optional<quint64> publishedAfter)
{
    const QMetaObject *meta =
        frontend->m_twin->meta ? frontend->m_twin->meta : frontend->metaObject();
    const ObjectLabel self{metaObject()->className(), this};
    const ObjectLabel other{meta->className(), frontend};
    // What is published from now on, while the values are handed over (by a slot of a frontend in
    // this very thread), reaches the frontend through its connections.
    const quint64 publishedUpTo = publishedAfter ? m_twin->publications->count() : 0;
    for (int i = meta->propertyOffset(); i < meta->propertyCount(); ++i) {
        const QMetaProperty property = meta->property(i);
        const TwinTag tag = tagOf(property);
        if (tag.kind == TwinTag::None)
            continue;
        // Catching up hands over only what the backend publishes; a frontend is where the value
        // of a write property is set, and its own may already be on its way here.
        if (publishedAfter && tag.kind == TwinTag::Write)
            continue;
        const QMetaProperty backendProperty = propertyByName(this, property.name());
        if (publishedAfter) {
            const quint64 published = backendProperty.isValid()
                ? m_twin->publications->lastOf(backendProperty.propertyIndex())
                : 0;
            if (published <= *publishedAfter || published > publishedUpTo)
                continue;
        }
        if (!backendProperty.isValid()) {
            // Nothing to hand over: the frontend keeps its own value.
            TLOG_CRITICAL(LogCat::Twins)
                << "Twin Backend" << self << ": No property" << property.name() << "for" << other;
            continue;
        }
        QVariant value = backendProperty.read(this);

        if (tag.kind == TwinTag::Write || tag.kind == TwinTag::Read) {
            frontend->setPropertyLater(property.name(), value);
            TLOG_DEBUG(LogCat::TwinsDebug) << self << ": Set frontend property (read || write)"
                                           << property.name() << "in" << other;
            continue;
        }

        const QMetaMethod slot = ownMethodByName(meta, tag.slotName);
        if (!slot.isValid() || slot.parameterCount() != 1) {
            TLOG_CRITICAL(LogCat::Twins) << "Twin Backend" << self << ": Bad READ_SLOT method on "
                                         << other << "attached. Mismach parameters count.";
            continue;
        }
        const int type = slot.parameterType(0);
        const bool passAsVariant = type == QMetaType::QVariant;
        // A value of another type is converted first; handed over as it is, it would be read as
        // the parameter's type.
        if (!passAsVariant
            && (type == QMetaType::UnknownType || !value.isValid()
                || (value.userType() != type && !value.convert(type)))) {
            TLOG_CRITICAL(LogCat::Twins) << "Twin Backend" << self << ": Bad READ_SLOT method on "
                                         << other << "attached. Mismach parameter type.";
            continue;
        }
        const QByteArray typeName = slot.parameterTypes().at(0);
        slot.invoke(frontend, Qt::AutoConnection,
                    QGenericArgument(typeName.constData(),
                                     passAsVariant ? static_cast<const void *>(&value)
                                                   : value.constData()));
        TLOG_DEBUG(LogCat::TwinsDebug)
            << self << ": Set frontend property (readSlot)" << property.name() << "in" << other;
    }
}

void TwinObject::waitForPropertiesLoaded()
{
    if (m_twin->loadsAwaited == 0)
        return;
    QEventLoop loop;
    connect(this, &TwinObject::loadProperiesCompleted, &loop, [this, &loop] {
        if (m_twin->loadsAwaited == 0)
            loop.quit();
    });
    connect(this, &QObject::destroyed, &loop, &QEventLoop::quit);
    loop.exec();
}

// --- Calls into the backend ---

bool TwinObject::invokeBackend(const char *method, QGenericArgument val0, QGenericArgument val1,
                               QGenericArgument val2, QGenericArgument val3, QGenericArgument val4,
                               QGenericArgument val5, QGenericArgument val6, QGenericArgument val7,
                               QGenericArgument val8, QGenericArgument val9)
{
    TwinObject *backend = m_twin->backend;
    if (!backend) {
        warnNotPaired(method);
        return false;
    }
    return QMetaObject::invokeMethod(backend, method, Qt::AutoConnection, val0, val1, val2, val3,
                                     val4, val5, val6, val7, val8, val9);
}

void TwinObject::warnNotPaired(const char *what) const
{
    // Without a backend because the twin name is not registered is normal and silent; never
    // having been set up is a family's bug.
    if (m_twin->kind == KindNone) {
        TLOG_WARNING(LogCat::Twins) << metaObject()->className() << "was never set up, so" << what
                                    << "does nothing: its constructor must end with "
                                       "constructorBase()";
    }
}

#include "TwinObject.moc"
