#include "ImageCache.h"

#include <QSGRendererInterface>
#include <QtQuick/private/qquickpixmapcache_p.h>
#include <QtQuick/private/qsgcontext_p.h>
#include <QtQuick/private/qsgrenderloop_p.h>

namespace ImageCache {

void release()
{
    // Each image's texture factory goes with it, and each render context that made a texture of
    // it sets that texture aside for its next frame.
    QQuickPixmap::purgeCache();
    // The software render loop draws all its windows in this thread with one render context,
    // which it keeps until the application goes. The OpenGL loops delete their textures when
    // their contexts end, with the last window.
    QSGRenderLoop *loop = QSGRenderLoop::instance();
    QSGContext *sceneGraph = loop->sceneGraphContext();
    if (sceneGraph->rendererInterface(nullptr)->graphicsApi() == QSGRendererInterface::Software)
        loop->createRenderContext(sceneGraph)->endSync();
}

} // namespace ImageCache
