import QtQuick 2.15
import Keyboard 1.0

// An invisible item that follows the on-screen keyboard; forms anchor to its top.
Loader {
    asynchronous: false
    sourceComponent: Keyboard.keyboardComponent
    x: item ? item.x : 0
    y: item ? item.y : 0
}
