#include "Controls1Styles.h"

#include <QMetaProperty>
#include <QQmlComponent>
#include <QQuickItem>

void Controls1Styles::adopt(QQuickItem *control) const
{
    if (!control)
        return;
    const int componentType = qMetaTypeId<QQmlComponent *>();
    QObjectList holders = control->findChildren<QObject *>();
    holders.prepend(control);
    for (QObject *holder : qAsConst(holders)) {
        const QMetaObject *meta = holder->metaObject();
        for (int i = 0; i < meta->propertyCount(); ++i) {
            const QMetaProperty property = meta->property(i);
            if (property.userType() != componentType)
                continue;
            auto *component = property.read(holder).value<QQmlComponent *>();
            QObject *owner = component ? component->parent() : nullptr;
            if (owner && owner->inherits("QQuickControlSettings1"))
                component->setParent(control);
        }
    }
}
