#pragma once

// What Qt Quick keeps of the images it has shown, once no window is left to show them.
namespace ImageCache {

// Frees the images that no item shows any more, and the textures that the software renderer
// made of them. Qt's image cache keeps an image a while after the last item that showed it, and
// the software renderer deletes a texture at its first frame after the image went: at exit there
// is no such frame, and the textures, kept by nothing once the renderer's context goes, would be
// reported by the leak check of the sanitizer builds. Called in the main thread after the last
// window of Qt Quick has gone and the event loop has ended, before the application object goes.
// Only the sanitizer builds free them: the process ends right after, and freeing them needs Qt
// Quick's private API, which the program users run does not bind (see CMakeLists.txt); elsewhere
// this does nothing.
void release();

} // namespace ImageCache
