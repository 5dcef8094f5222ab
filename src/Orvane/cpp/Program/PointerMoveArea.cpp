#include "PointerMoveArea.h"

#include <QHoverEvent>

PointerMoveArea::PointerMoveArea(QQuickItem *parent)
    : QQuickItem(parent)
{
    setAcceptHoverEvents(true);
}

void PointerMoveArea::hoverEnterEvent(QHoverEvent *event)
{
    take(event);
}

void PointerMoveArea::hoverMoveEvent(QHoverEvent *event)
{
    take(event);
}

// Both points are the window's, mapped into the area alike: equal when the pointer rests.
void PointerMoveArea::take(const QHoverEvent *event)
{
    if (event->posF() != event->oldPosF())
        emit moved(event->posF().x(), event->posF().y());
}
