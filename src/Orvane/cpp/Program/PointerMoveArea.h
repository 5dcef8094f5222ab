#pragma once

#include <QQuickItem>

// An invisible area over a list of choices that tells where the pointer moves over it, and only
// that: Qt Quick also tells the items under a pointer at rest that it hovers them whenever they
// come or move under it (a form that flips in, a list that the keys scroll), and a choice marked
// so would take the mark that the keys gave another. Such a hover comes from the point where the
// pointer already was; a move comes from another. Clicks and the wheel go through to the items
// below.
class PointerMoveArea : public QQuickItem
{
    Q_OBJECT
public:
    explicit PointerMoveArea(QQuickItem *parent = nullptr);

signals:
    // The pointer has moved to (x, y) of the area.
    void moved(qreal x, qreal y);

protected:
    void hoverEnterEvent(QHoverEvent *event) override;
    void hoverMoveEvent(QHoverEvent *event) override;

private:
    void take(const QHoverEvent *event);
};
