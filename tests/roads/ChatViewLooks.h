#pragma once

// What a person sees of the chat's lines in the real window, for the roads that drive it: the
// lines built and in sight, the view's end and top line, the scroll bar, a wheel or touchpad
// over the lines, bursts of lines from the fake world, and a judge of every frame drawn.

#include "ProgramDriver.h"
#include "support/FakeScript.h"
#include "support/FakeWorldPackets.h"

#include <QMutex>
#include <QQuickItem>
#include <QQuickWindow>
#include <QtTest>

#include <functional>
#include <memory>
#include <optional>

namespace ChatViewLooks {

inline QQuickItem *lineItem(QQuickItem *chatView, int index)
{
    auto *list = chatView->property("listView").value<QQuickItem *>();
    QQuickItem *line = nullptr;
    if (list) {
        // Direct: also called where a frame is handed to the renderer, in the render thread while
        // the window's thread waits.
        QMetaObject::invokeMethod(list, "itemAtIndex", Qt::DirectConnection,
                                  Q_RETURN_ARG(QQuickItem *, line), Q_ARG(int, index));
    }
    return line;
}

// Whether the line is built and lies wholly inside the chat's view, as the window shows it.
inline bool isLineInView(QQuickItem *chatView, int index)
{
    QQuickItem *line = lineItem(chatView, index);
    if (!line || !line->isVisible())
        return false;
    const QRectF rect = line->mapRectToItem(chatView, QRectF(0, 0, line->width(), line->height()));
    // Lengths in dp are fractional, positions whole pixels.
    return rect.top() >= -1 && rect.bottom() <= chatView->height() + 1;
}

inline int lineCount(QQuickItem *chatView)
{
    return chatView->property("count").toInt();
}

// Whether the view is at its end as it reports its position: its bottom at the end of its
// content, within the rounding of fractional dp to whole pixels.
inline bool isViewAtEnd(QQuickItem *chatView)
{
    auto *list = chatView->property("listView").value<QQuickItem *>();
    if (!list)
        return false;
    const qreal end = list->property("originY").toReal() + list->property("contentHeight").toReal();
    return list->property("contentY").toReal() + list->height() >= end - 2;
}

// The newest line comes into view with the view at its end, and both are so still (or again) a
// while later: nothing keeps them away for good.
inline bool newestLineStaysInView(ProgramDriver &program, QQuickItem *chatView)
{
    const auto inView = [chatView] {
        return isLineInView(chatView, lineCount(chatView) - 1) && isViewAtEnd(chatView);
    };
    if (!program.waitFor(inView, 10000))
        return false;
    QTest::qWait(500);
    return program.waitFor(inView, 10000);
}

inline QString describeView(QQuickItem *chatView)
{
    auto *list = chatView->property("listView").value<QQuickItem *>();
    const int last = lineCount(chatView) - 1;
    QQuickItem *line = lineItem(chatView, last);
    QString text = QStringLiteral("%1 lines, view height %2")
                       .arg(QString::number(last + 1), QString::number(chatView->height()));
    if (list) {
        text += QStringLiteral(", contentY %1 originY %2 contentHeight %3")
                    .arg(QString::number(list->property("contentY").toReal()),
                         QString::number(list->property("originY").toReal()),
                         QString::number(list->property("contentHeight").toReal()));
    }
    if (line) {
        const QRectF rect =
            line->mapRectToItem(chatView, QRectF(0, 0, line->width(), line->height()));
        text += QStringLiteral(", last line from %1 to %2")
                    .arg(QString::number(rect.top()), QString::number(rect.bottom()));
    } else {
        text += QStringLiteral(", last line not built");
    }
    return text;
}

// The lines of one burst of the fake world's flood, sent unasked.
inline void pushBurst(FakeWorldServer &world, int count)
{
    QList<FakeWorldPacket> packets;
    for (int line = 1; line <= count; ++line) {
        FakeChatMessage say;
        say.sender = FakeGameServers::EchoGuid;
        say.text = FakeWorldServer::floodText(line, count);
        packets.append(FakeWorldPackets::messageChat(say));
    }
    world.push(FakeScript().packets(packets));
}

// Notches of a mouse wheel over the middle of the item, one after another; positive notches
// scroll towards the top.
inline void turnWheel(QQuickItem *item, int notches)
{
    QQuickWindow *window = item->window();
    const QPointF position = item->mapToScene(QPointF(item->width() / 2, item->height() / 2));
    for (int i = 0; i < qAbs(notches); ++i) {
        QWheelEvent event(position, window->mapToGlobal(position.toPoint()), QPoint(),
                          QPoint(0, notches > 0 ? 120 : -120), Qt::NoButton, Qt::NoModifier,
                          Qt::NoScrollPhase, false);
        QGuiApplication::sendEvent(window, &event);
        QTest::qWait(20);
    }
}

// A touchpad's scroll over the middle of the item, by so many pixels; positive scrolls towards
// the top.
inline void scrollByPixels(QQuickItem *item, int pixels)
{
    QQuickWindow *window = item->window();
    const QPointF position = item->mapToScene(QPointF(item->width() / 2, item->height() / 2));
    QWheelEvent event(position, window->mapToGlobal(position.toPoint()), QPoint(0, pixels),
                      QPoint(0, pixels * 120 / 60), Qt::NoButton, Qt::NoModifier, Qt::NoScrollPhase,
                      false);
    QGuiApplication::sendEvent(window, &event);
}

// The line at the top of the view, and where its top lies in the view.
inline QPair<int, qreal> topLine(QQuickItem *chatView)
{
    auto *list = chatView->property("listView").value<QQuickItem *>();
    int index = -1;
    if (list) {
        QMetaObject::invokeMethod(list, "indexAt", Qt::DirectConnection, Q_RETURN_ARG(int, index),
                                  Q_ARG(qreal, list->width() / 2),
                                  Q_ARG(qreal, list->property("contentY").toReal() + 1));
    }
    QQuickItem *line = index >= 0 ? lineItem(chatView, index) : nullptr;
    return {index, line ? line->mapToItem(chatView, QPointF()).y() : qreal(0)};
}

// Whether the scroll bar shows a part of itself (its track or its handle) in the window.
inline bool barShows(QQuickItem *bar)
{
    const auto shows = [](QObject *part) {
        auto *item = qobject_cast<QQuickItem *>(part);
        return item && item->isVisible() && item->opacity() > 0;
    };
    return bar->isVisible()
        && (shows(bar->property("background").value<QObject *>())
            || shows(bar->property("contentItem").value<QObject *>()));
}

// Judges every frame the window hands to its renderer, as it does (the window's thread waits
// meanwhile, so its items stand still, wherever the renderer runs). The verdict names what is wrong
// with the frame, is empty for a good one, and nothing for a frame it does not judge. Judging ends
// with stop(); a frame being judged then is judged to its end first.
class FrameJudge
{
public:
    using Verdict = std::function<std::optional<QString>()>;

    FrameJudge(QQuickWindow *window, Verdict verdict)
        : m_state(std::make_shared<State>())
    {
        m_state->verdict = std::move(verdict);
        // The state is the connection's own: a frame announced as the judge goes finds it still.
        m_connection = QObject::connect(
            window, &QQuickWindow::afterSynchronizing, window,
            [state = m_state] {
                const QMutexLocker lock(&state->mutex);
                if (state->stopped)
                    return;
                const std::optional<QString> fault = state->verdict();
                if (!fault)
                    return;
                ++state->judged;
                if (!fault->isEmpty())
                    state->faults << *fault;
            },
            Qt::DirectConnection);
    }
    ~FrameJudge() { stop(); }
    FrameJudge(const FrameJudge &) = delete;
    FrameJudge &operator=(const FrameJudge &) = delete;

    void stop()
    {
        QObject::disconnect(m_connection);
        const QMutexLocker lock(&m_state->mutex);
        m_state->stopped = true;
    }
    int judged() const
    {
        const QMutexLocker lock(&m_state->mutex);
        return m_state->judged;
    }
    QStringList faults() const
    {
        const QMutexLocker lock(&m_state->mutex);
        return m_state->faults;
    }
    QString describe() const
    {
        const QStringList found = faults();
        return QString::number(found.size()) + QStringLiteral(" of ") + QString::number(judged())
            + QStringLiteral(" frames: ") + found.mid(0, 8).join(QStringLiteral("; "));
    }

private:
    struct State
    {
        mutable QMutex mutex;
        bool stopped = false;
        int judged = 0;
        QStringList faults;
        Verdict verdict;
    };
    std::shared_ptr<State> m_state;
    QMetaObject::Connection m_connection;
};

} // namespace ChatViewLooks
