#pragma once

#include "ChildRuns.h"

#include <QCoreApplication>
#include <QEvent>
#include <QQuickWindow>
#include <QTimer>

#include <atomic>
#include <cstdio>

// What a measured start-up prints, watched from outside the code that starts: one line at the
// first frame of the first Qt Quick window shown, then, once the process has idled, one with
// its resident memory, after which the application quits. The program and the baseline program
// carry the same watch, so both are measured alike.
namespace FirstFrameWatch {

constexpr char kFrameLine[] = "startup-bench: frame";
constexpr char kMemoryLine[] = "startup-bench: rss-kb ";
constexpr int kIdleMs = 1000;

// Reports the first frame of the first Qt Quick window shown, then the resident memory.
class Watch : public QObject
{
public:
    using QObject::QObject;

protected:
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        if (event->type() == QEvent::Show && !m_watching) {
            if (auto *window = qobject_cast<QQuickWindow *>(watched)) {
                m_watching = true;
                // Emitted in the render thread.
                connect(window, &QQuickWindow::frameSwapped, this, &Watch::onFrame,
                        Qt::DirectConnection);
            }
        }
        return QObject::eventFilter(watched, event);
    }

private:
    void onFrame()
    {
        if (m_reported.exchange(true))
            return;
        std::printf("%s\n", kFrameLine);
        std::fflush(stdout);
        QMetaObject::invokeMethod(
            qApp,
            [] {
                QTimer::singleShot(kIdleMs, qApp, [] {
                    std::printf("%s%ld\n", kMemoryLine, ChildRuns::residentKb());
                    std::fflush(stdout);
                    QCoreApplication::quit();
                });
            },
            Qt::QueuedConnection);
    }

    bool m_watching = false;
    std::atomic<bool> m_reported{false};
};

// Once the application object exists.
inline void install()
{
    qApp->installEventFilter(new Watch(qApp));
}

} // namespace FirstFrameWatch
