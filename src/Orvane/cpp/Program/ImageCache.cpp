#include "ImageCache.h"

#ifdef TIRALO_FREE_IMAGES_AT_EXIT
#include <QtQuick/private/qquickpixmapcache_p.h>
#include <QtQuick/private/qsgcontext_p.h>
#include <QtQuick/private/qsgrenderloop_p.h>
#endif

namespace ImageCache {

void release()
{
#ifdef TIRALO_FREE_IMAGES_AT_EXIT
    // Each image's texture factory goes with it, and each render context that made a texture of
    // it sets that texture aside for its next frame.
    QQuickPixmap::purgeCache();
    // The software renderer's loop (the one it has unless QSG_RENDER_LOOP asks for another) draws
    // every window in this thread with one render context, which it keeps until the application
    // goes; deleting what it set aside is the end of its frame. The OpenGL loops delete their
    // textures when their contexts end, with the last window.
    QSGRenderLoop *loop = QSGRenderLoop::instance();
    if (loop->inherits("QSGSoftwareRenderLoop"))
        loop->createRenderContext(loop->sceneGraphContext())->endSync();
#endif
}

} // namespace ImageCache
