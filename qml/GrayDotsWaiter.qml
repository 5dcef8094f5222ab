import QtQuick 2.15
import Utils 1.0

// The waiting dots; each time they show, they start again from the first dot.
AnimatedImage {
    id: dots

    source: qrc + "assets/img/dots_wait_gray.gif"
    width: 40 * dp
    height: Utils.imageHeightPreserveAspectFit(dots)
    // Paused while hidden. Resuming shows the frame after the one it paused on, so the jump to
    // the first frame comes after it.
    onVisibleChanged: {
        playing = visible
        if (visible)
            currentFrame = 0
    }
}
