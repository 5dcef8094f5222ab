#pragma once

#include <QObject>
#include <QRectF>

class QWindow;

// The on-screen keyboard as the interface sees it (the context property IOSKeyboard): its
// final frame in the focused window's coordinates, its animation time and whether it is on
// the screen. On the phone the platform's four keyboard notifications feed it; a desktop has
// no such keyboard and nothing feeds it, so it keeps its initial values and never emits.
class IOSKeyboard : public QObject
{
    Q_OBJECT
    Q_PROPERTY(QRectF keyboardRect READ keyboardRect NOTIFY keyboardRectChanged)
    Q_PROPERTY(double animationDuration READ animationDuration NOTIFY animationDurationChanged)
    Q_PROPERTY(bool keyboardVisible READ keyboardVisible NOTIFY keyboardVisibleChanged)
public:
    explicit IOSKeyboard(QObject *parent = nullptr);

    QRectF keyboardRect() const { return m_keyboardRect; }
    // Milliseconds.
    double animationDuration() const { return m_animationDuration; }
    bool keyboardVisible() const { return m_keyboardVisible; }

    // One keyboard notification (will or did show or hide): the keyboard's final frame in
    // screen coordinates, the animation time in seconds, the screen's bounds and the window
    // that has the focus (or none). Emits animationDurationChanged, keyboardRectChanged and
    // keyboardVisibleChanged, in this order, each only for a value that changed.
    void onKeyboardChanged(const QRectF &endFrame, double durationSeconds,
                           const QRectF &screenBounds, QWindow *focusWindow);
    // Stores the rectangle unless every coordinate equals the stored one under qFuzzyCompare.
    void setKeyboardRect(double x, double y, double width, double height);

signals:
    void keyboardRectChanged();
    void animationDurationChanged();
    void keyboardVisibleChanged();

private:
    QRectF m_keyboardRect{0, 0, 0, 0};
    double m_animationDuration = 250.0;
    bool m_keyboardVisible = false;
};
