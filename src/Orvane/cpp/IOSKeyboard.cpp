/*
 * Turns one platform keyboard notification into the keyboard's rectangle, animation time and
 * visibility, emitting a signal only for values that changed.
 */
#include "IOSKeyboard.h"

#include <QWindow>

IOSKeyboard::IOSKeyboard(QObject *parent)
    : QObject(parent)
{ }

void IOSKeyboard::onKeyboardChanged(const QRectF &endFrame, double durationSeconds,
                                    const QRectF &screenBounds, QWindow *focusWindow)
{
    // A frame lying wholly outside the screen's bounds counts as not visible.
    const bool visible = endFrame.intersects(screenBounds);
    // Without a native window, or with an empty frame, the rectangle stays zero. Otherwise a frame
    // at (0, 500) seen from a window at global (0, 20) becomes (0, 480).
    QRectF rect(0, 0, 0, 0);
    // Only a window with a native surface has coordinates to convert into.
    if (focusWindow && focusWindow->handle() && !endFrame.isEmpty())
        rect = endFrame.translated(-QPointF(focusWindow->mapToGlobal(QPoint(0, 0))));

    // 0.25 seconds gives the initial 250 milliseconds, so no signal follows.
    const double duration = durationSeconds * 1000;
    if (m_animationDuration != duration) {
        m_animationDuration = duration;
        emit animationDurationChanged();
    }
    setKeyboardRect(rect.x(), rect.y(), rect.width(), rect.height());
    if (m_keyboardVisible != visible) {
        m_keyboardVisible = visible;
        emit keyboardVisibleChanged();
    }
}

void IOSKeyboard::setKeyboardRect(double x, double y, double width, double height)
{
    if (qFuzzyCompare(m_keyboardRect.x(), x) && qFuzzyCompare(m_keyboardRect.y(), y)
        && qFuzzyCompare(m_keyboardRect.width(), width)
        && qFuzzyCompare(m_keyboardRect.height(), height))
        return;
    m_keyboardRect = QRectF(x, y, width, height);
    emit keyboardRectChanged();
}
