// Shows the Qt 5.15 fault that sanitizers/lsan.supp names for QML's notifications from another
// thread, with nothing of ours: when a signal that a binding or handler of QML watches is emitted
// in a thread other than its object's, QQmlData::signalEmitted makes a 32-byte proxy object with a
// guarded pointer to the object and posts it a call into the object's thread. If the object is
// gone when that call is handled, the proxy's qt_metacall returns before deleting itself: the
// proxy, its private part, its connection data and the guard's count block are never freed, and
// LeakSanitizer reports them (all four indirect, each reaching the next) every run. With --stay
// the object outlives the call and nothing is lost.
// With --leak the object stays and a block of ours is lost in a method that a QML handler calls,
// once for an emission in the object's thread and once for one carried over from another thread:
// with the suppression, the report must still name the method.

#include <QCoreApplication>
#include <QEvent>
#include <QQmlComponent>
#include <QQmlContext>
#include <QQmlEngine>

#include <cstdio>
#include <memory>
#include <thread>

namespace {

// The pointer is dropped on purpose; written through a volatile so the allocation stays.
void *volatile s_lastBlock = nullptr;

// Handling the posted call leaves the proxy's address in the thread's list of posted events and
// on the stack; later events and calls of the same depth overwrite both, as they do in a program
// that goes on running.
__attribute__((noinline)) void handlePostedEvents()
{
    QCoreApplication::sendPostedEvents();
}

__attribute__((noinline)) void overwriteUsedStack()
{
    volatile char bytes[64 * 1024];
    for (size_t i = 0; i < sizeof bytes; ++i)
        bytes[i] = 0;
}

} // namespace

class Watched : public QObject
{
    Q_OBJECT
    Q_PROPERTY(int value READ value NOTIFY valueChanged)
public:
    int value() const { return m_value; }
    void change() { emit valueChanged(++m_value); }

    Q_INVOKABLE void heard(int value)
    {
        int *block = new int[10];
        block[0] = value;
        s_lastBlock = block;
        s_lastBlock = nullptr;
    }

signals:
    void valueChanged(int value);

private:
    int m_value = 0;
};

int main(int argc, char *argv[])
{
    QCoreApplication app(argc, argv);
    const QStringList arguments = app.arguments();
    const QString mode = arguments.size() == 2 ? arguments.at(1) : QString();
    if (arguments.size() > 2
        || (arguments.size() == 2 && mode != QLatin1String("--stay")
            && mode != QLatin1String("--leak"))) {
        std::fprintf(stderr, "usage: tiralo-lsan-qml-notifier-sample [--stay|--leak]\n");
        return 2;
    }
    const bool leak = mode == QLatin1String("--leak");

    QQmlEngine engine;
    auto watched = std::make_unique<Watched>();
    engine.rootContext()->setContextProperty(QStringLiteral("watched"), watched.get());
    QQmlComponent component(&engine);
    component.setData(leak ? "import QtQml 2.15\n"
                             "Connections { target: watched; function onValueChanged(value) { "
                             "watched.heard(value) } }"
                           : "import QtQml 2.15\n"
                             "QtObject { property int seen: watched ? watched.value : 0 }",
                      QUrl());
    std::unique_ptr<QObject> root(component.create());
    if (!root) {
        std::fprintf(stderr, "%s\n", qPrintable(component.errorString()));
        return 1;
    }

    if (leak)
        watched->change();
    std::thread([&watched] { watched->change(); }).join();
    if (mode.isEmpty())
        watched.reset();
    handlePostedEvents();
    {
        QObject other;
        for (int i = 0; i < 4; ++i)
            QCoreApplication::postEvent(&other, new QEvent(QEvent::User));
        handlePostedEvents();
    }
    overwriteUsedStack();
    root.reset();
    watched.reset();
    return 0;
}

#include "lsan_qml_notifier_sample.moc"
