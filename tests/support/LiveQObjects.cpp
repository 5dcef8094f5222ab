#include "LiveQObjects.h"

#include <QMutex>
#include <QSet>
#include <QThread>

// Qt's table of hooks for tools, a symbol of its public ABI that no public header declares
// (QtCore/private/qhooks_p.h does, with these indices).
extern Q_DECL_IMPORT quintptr qtHookData[];

namespace {

enum HookIndex { HookDataVersion = 0, HookDataSize = 1, AddQObject = 3, RemoveQObject = 4 };
using Hook = void (*)(QObject *);

QMutex s_mutex;
// Objects end in any thread, and a hook runs while its object is half made or half gone: only
// addresses are kept, never looked into.
QSet<QObject *> s_live;
Qt::HANDLE s_thread = nullptr;
Hook s_nextAdd = nullptr;
Hook s_nextRemove = nullptr;

void added(QObject *object)
{
    if (QThread::currentThreadId() == s_thread) {
        QMutexLocker lock(&s_mutex);
        s_live.insert(object);
    }
    if (s_nextAdd)
        s_nextAdd(object);
}

void removed(QObject *object)
{
    {
        QMutexLocker lock(&s_mutex);
        s_live.remove(object);
    }
    if (s_nextRemove)
        s_nextRemove(object);
}

} // namespace

LiveQObjects::LiveQObjects()
{
    if (qtHookData[HookDataVersion] < 1 || qtHookData[HookDataSize] <= RemoveQObject)
        return;
    s_thread = QThread::currentThreadId();
    s_nextAdd = reinterpret_cast<Hook>(qtHookData[AddQObject]);
    s_nextRemove = reinterpret_cast<Hook>(qtHookData[RemoveQObject]);
    qtHookData[AddQObject] = reinterpret_cast<quintptr>(&added);
    qtHookData[RemoveQObject] = reinterpret_cast<quintptr>(&removed);
    m_counting = true;
}

LiveQObjects::~LiveQObjects()
{
    if (!m_counting)
        return;
    qtHookData[AddQObject] = reinterpret_cast<quintptr>(s_nextAdd);
    qtHookData[RemoveQObject] = reinterpret_cast<quintptr>(s_nextRemove);
    QMutexLocker lock(&s_mutex);
    s_live.clear();
}

int LiveQObjects::count() const
{
    QMutexLocker lock(&s_mutex);
    return s_live.size();
}
