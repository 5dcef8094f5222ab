#pragma once

#include <QPointer>
#include <QQmlEngine>
#include <QQmlIncubationController>
#include <QQuickWindow>
#include <QTimer>

// The window builds what its loaders make asynchronously (its forms, the character list) a slice
// at a time between frames; a busy machine stretches that over many turns of the event loop, and
// what arrives meanwhile, or the program's end, meets a form half made. While this lives, the
// building is the test's: held, nothing is built until the test steps it, one object or binding
// at a time, either by hand or with a turn of the event loop between steps. The window gets its
// own way back at the end.
class HeldIncubation : public QQmlIncubationController
{
public:
    explicit HeldIncubation(QQuickWindow *window)
        : m_window(window)
        , m_engine(window ? qmlEngine(window) : nullptr)
    {
        m_pace.setInterval(0);
        m_pace.callOnTimeout([this] {
            if (!step())
                m_pace.stop();
        });
        if (m_engine)
            m_engine->setIncubationController(this);
    }
    ~HeldIncubation() override
    {
        if (m_engine && m_window)
            m_engine->setIncubationController(m_window->incubationController());
    }
    HeldIncubation(const HeldIncubation &) = delete;
    HeldIncubation &operator=(const HeldIncubation &) = delete;

    bool isInstalled() const { return m_engine && m_engine->incubationController() == this; }

    // The least the engine builds at once; whether anything was being built.
    bool step()
    {
        if (incubatingObjectCount() == 0)
            return false;
        incubateFor(0);
        return true;
    }
    // From now on one step on each turn of the event loop, until nothing is left to build.
    void pace()
    {
        m_paced = true;
        if (incubatingObjectCount() > 0)
            m_pace.start();
    }

protected:
    void incubatingObjectCountChanged(int count) override
    {
        if (m_paced && count > 0)
            m_pace.start();
    }

private:
    const QPointer<QQuickWindow> m_window;
    const QPointer<QQmlEngine> m_engine;
    QTimer m_pace;
    bool m_paced = false;
};
