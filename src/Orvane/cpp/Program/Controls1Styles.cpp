/*
 * Finds the Controls 1 Settings singleton, watches each child it gets, and one event-loop turn
 * later moves each focus-frame style component under the loader that uses it. The filter object is
 * itself a child of the Settings, so it lives exactly as long as they do.
 */
#include "Controls1Styles.h"

#include "Logger/Log.h"
#include "Logger/LogCategories.h"

#include <QChildEvent>
#include <QQmlApplicationEngine>
#include <QUrl>
#include <QVariant>

void Controls1Styles::takeInFocusFrames(QQmlApplicationEngine *engine)
{
    // A negative id means no such type is registered in this Qt, so no singleton is asked for.
    const int settingsType = qmlTypeId("QtQuick.Controls.Private", 1, 0, "Settings");
    QObject *settings =
        settingsType < 0 ? nullptr : engine->singletonInstance<QObject *>(settingsType);
    if (!settings) {
        TLOG_WARNING(LogCat::Default)
            << "No Qt Quick Controls 1 settings: focus frame styles stay with the engine";
        return;
    }
    auto *styles = new Controls1Styles(engine, settings);
    // Those made already.
    for (QObject *child : settings->children())
        styles->placeLater(child);
}

Controls1Styles::Controls1Styles(QQmlApplicationEngine *engine, QObject *settings)
    : QObject(settings)
    , m_engine(engine)
{
    settings->installEventFilter(this);
}

bool Controls1Styles::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == parent() && event->type() == QEvent::ChildAdded)
        placeLater(static_cast<QChildEvent *>(event)->child());
    // Returning false lets the child-added event go on to the Settings object as usual.
    return false;
}

void Controls1Styles::placeLater(QObject *component)
{
    // Heard from inside its constructor: only its address is kept, to be found again among the
    // settings' children.
    QMetaObject::invokeMethod(
        this, [this, component] { place(component); }, Qt::QueuedConnection);
}

void Controls1Styles::place(QObject *component)
{
    // The filter is itself among the Settings' children and is skipped. A component that is gone,
    // or already moved, is no longer among them, so it is never touched. Components of any other
    // URL stay where they are.
    if (component == this || !parent()->children().contains(component)
        || !component->inherits("QQmlComponent")
        || !component->property("url").toUrl().path().endsWith(
            QLatin1String("/FocusFrameStyle.qml"))) {
        return;
    }
    // The frame's loader holds it; a form being built is its loader's child already.
    for (QObject *root : m_engine->rootObjects()) {
        QObjectList objects = root->findChildren<QObject *>();
        objects.prepend(root);
        for (QObject *object : qAsConst(objects)) {
            if (object->inherits("QQuickLoader")
                && object->property("sourceComponent").value<QObject *>() == component) {
                component->setParent(object);
                return;
            }
        }
    }
}
