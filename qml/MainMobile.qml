import QtQuick 2.15
import Log 1.0

// The root of the interface: the application window, with a record of what the platform's input
// method reports about its keyboard.
MainCommon {
    Connections {
        target: Qt.inputMethod

        function onVisibleChanged() {
            Log.cMsgF(LogCat.MOBILE_KEYBOARD, "QtKeyboard visible changed", Qt.inputMethod.visible)
        }
        function onKeyboardRectangleChanged() {
            Log.cMsgF(LogCat.MOBILE_KEYBOARD, "QtKeyboard rect changed",
                      Qt.inputMethod.keyboardRectangle, "visible =", Qt.inputMethod.visible,
                      ", animating =", Qt.inputMethod.animating)
        }
    }
}
