#pragma once

#include "Singleton.h"
#include "TwinObject.h"

#include <QMap>
#include <QMutex>
#include <QObject>
#include <QSharedPointer>
#include <QString>
#include <QWeakPointer>

#include <atomic>
#include <type_traits>

// The class names registered for one twin name; either stays empty while only the other half
// is registered.
struct TwinClassNames
{
    QString frontendClass;
    QString backendClass;
};

// The process-wide registry of twin families. Start-up registers each family's frontend and
// backend class under its twin name before any frontend exists; from then on every frontend,
// while it is constructed, gets the live backend of its name, or a new one when none is alive.
// The registry keeps only a weak reference: the frontends alone decide how long a backend lives.
//
//   TwinMgr::instance()->registerFrontend<ChatFrontend>(QStringLiteral("Chat"));
//   TwinMgr::instance()->registerBackend<ChatBackend>(QStringLiteral("Chat"));
class TwinMgr : public QObject
{
    Q_OBJECT
public:
    static TwinMgr *instance();

    template<class T>
    void registerFrontend(const QString &twinName);
    template<class T>
    void registerBackend(const QString &twinName);

private:
    using Factory = TwinObject *(TwinMgr::*)();

    TwinMgr();
    ~TwinMgr() override;

    template<class T>
    TwinObject *newBackend();

    void recordFrontend(const QString &twinName, const char *className);
    void recordBackend(const QString &twinName, const char *className, Factory factory);

    // The live backend of that name, a new one, or null when no backend class is registered;
    // made tells which of the first two. The factory runs in the calling thread with the
    // registry locked for every name.
    QSharedPointer<TwinObject> createBackend(const QString &twinName, bool *made);
    // What a frontend's pairing asks: the registry that frontends were registered with.
    static QSharedPointer<TwinObject> backendFor(const QString &twinName, bool *made);

    QMutex m_lock;
    QMap<QString, TwinClassNames> m_names;
    QMap<QString, QWeakPointer<TwinObject>> m_liveBackends;
    QMap<QString, Factory> m_factories;

    static std::atomic<TwinMgr *> s_registry;

    friend class TwinObject;
    template<typename>
    friend class Singleton;
    template<typename>
    friend struct SingletonTraits;
};

template<class T>
void TwinMgr::registerFrontend(const QString &twinName)
{
    static_assert(std::is_base_of<TwinObject, T>::value,
                  "a frontend class derives from its family's shared twin class");
    static_assert(QtPrivate::HasQ_OBJECT_Macro<T>::Value, "a frontend class needs Q_OBJECT");
    recordFrontend(twinName, T::staticMetaObject.className());
}

template<class T>
void TwinMgr::registerBackend(const QString &twinName)
{
    static_assert(std::is_base_of<TwinObject, T>::value,
                  "a backend class derives from its family's shared twin class");
    static_assert(QtPrivate::HasQ_OBJECT_Macro<T>::Value, "a backend class needs Q_OBJECT");
    static_assert(!std::is_abstract<T>::value,
                  "a backend class implements every pure operation of its shared class");
    static_assert(std::is_default_constructible<T>::value,
                  "the registry constructs a backend without arguments");
    recordBackend(twinName, T::staticMetaObject.className(), &TwinMgr::newBackend<T>);
}

template<class T>
TwinObject *TwinMgr::newBackend()
{
    return new T;
}
