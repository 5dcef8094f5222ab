// The leak check's own check for Qt Quick, on the platform and renderer the test gives it
// (offscreen with the software renderer, or an X display with OpenGL and its render thread). Run
// with no argument: a window draws an item of ours and two images from an image provider of ours
// (one loaded in Qt's image thread), and the sample ends as tiralo does, with ImageCache::release
// once the window is gone; LeakSanitizer must report nothing, with sanitizers/lsan.supp.
// With --leak KIND a block of ours is lost in a hook that Qt Quick calls: geometry, the item's
// geometryChanged; paint, its updatePaintNode (in the render thread where there is one); image,
// the provider's requestImage. The report must name the hook. A suppression that names the whole
// of Qt Quick, or any of its functions that call such hooks, hides exactly this.

#include "ImageCache.h"

#include <QGuiApplication>
#include <QQmlApplicationEngine>
#include <QQuickImageProvider>
#include <QQuickItem>
#include <QQuickWindow>
#include <QSGSimpleRectNode>
#include <QTimer>

#include <atomic>
#include <cstdio>

namespace {

enum class Leak { None, Geometry, Paint, Image };

// The width the window's timer gives the item.
constexpr qreal kResizedWidth = 60;

Leak g_leak = Leak::None;
std::atomic<int> g_geometryChanges{0};
// Set once the item has been resized while shown, by a binding of the running window.
std::atomic<bool> g_resized{false};
std::atomic<int> g_paints{0};
std::atomic<int> g_images{0};

// The pointer is dropped on purpose; written through a volatile so the allocation stays.
void *volatile s_lastBlock = nullptr;

__attribute__((noinline)) void leakBlock(int value)
{
    int *block = new int[10];
    block[0] = value;
    s_lastBlock = block;
    s_lastBlock = nullptr;
}

} // namespace

class SampleItem : public QQuickItem
{
    Q_OBJECT
public:
    explicit SampleItem(QQuickItem *parent = nullptr)
        : QQuickItem(parent)
    {
        setFlag(ItemHasContents);
    }

protected:
    void geometryChanged(const QRectF &newGeometry, const QRectF &oldGeometry) override
    {
        ++g_geometryChanges;
        if (newGeometry.width() == kResizedWidth)
            g_resized = true;
        if (g_leak == Leak::Geometry)
            leakBlock(int(newGeometry.width()));
        QQuickItem::geometryChanged(newGeometry, oldGeometry);
    }

    QSGNode *updatePaintNode(QSGNode *old, UpdatePaintNodeData *) override
    {
        ++g_paints;
        if (g_leak == Leak::Paint)
            leakBlock(int(width()));
        auto *node = static_cast<QSGSimpleRectNode *>(old);
        if (!node)
            node = new QSGSimpleRectNode(boundingRect(), Qt::darkCyan);
        node->setRect(boundingRect());
        return node;
    }
};

class SampleImageProvider : public QQuickImageProvider
{
public:
    SampleImageProvider()
        : QQuickImageProvider(QQuickImageProvider::Image)
    { }

    QImage requestImage(const QString &id, QSize *size, const QSize &) override
    {
        ++g_images;
        if (g_leak == Leak::Image)
            leakBlock(id.size());
        QImage image(24, 24, QImage::Format_ARGB32_Premultiplied);
        image.fill(id == QLatin1String("red") ? Qt::red : Qt::blue);
        if (size)
            *size = image.size();
        return image;
    }
};

int main(int argc, char *argv[])
{
    QGuiApplication app(argc, argv);
    const QStringList arguments = app.arguments();
    const QString kind = arguments.size() == 3 && arguments.at(1) == QLatin1String("--leak")
        ? arguments.at(2)
        : QString();
    if (kind == QLatin1String("geometry"))
        g_leak = Leak::Geometry;
    else if (kind == QLatin1String("paint"))
        g_leak = Leak::Paint;
    else if (kind == QLatin1String("image"))
        g_leak = Leak::Image;
    else if (arguments.size() != 1) {
        std::fprintf(stderr, "usage: tiralo-lsan-quick-sample [--leak geometry|paint|image]\n");
        return 2;
    }

    qmlRegisterType<SampleItem>("Sample", 1, 0, "SampleItem");
    int status = 1;
    {
        QQmlApplicationEngine engine;
        engine.addImageProvider(QStringLiteral("sample"), new SampleImageProvider);
        engine.loadData(R"(
import QtQuick 2.15
import QtQuick.Window 2.15
import Sample 1.0
Window {
    width: 160; height: 80; visible: true
    SampleItem { id: item; width: 40; height: 40 }
    Image { x: 50; source: "image://sample/red" }
    Image { x: 80; source: "image://sample/blue"; asynchronous: true }
    Timer { interval: 10; running: true; onTriggered: item.width = 60 }
})");
        if (engine.rootObjects().size() != 1)
            return 1;
        auto *window = qobject_cast<QQuickWindow *>(engine.rootObjects().first());
        // Ends at the first frame drawn once every hook has been called.
        QObject::connect(window, &QQuickWindow::frameSwapped, &app, [&app] {
            if (g_resized && g_paints >= 1 && g_images >= 2)
                app.quit();
        });
        QTimer::singleShot(30000, &app, [&app] { app.exit(1); });
        status = app.exec();
    }
    ImageCache::release();
    if (status != 0 || !g_resized || g_paints < 1 || g_images < 2) {
        std::fprintf(stderr,
                     "tiralo-lsan-quick-sample: hooks not called (geometry %d, paint %d, "
                     "images %d, status %d)\n",
                     g_geometryChanges.load(), g_paints.load(), g_images.load(), status);
        return 1;
    }
    return 0;
}

#include "lsan_quick_sample.moc"
