pragma Singleton
import QtQuick 2.15
import Log 1.0
import Utils 1.0

// The on-screen keyboard as the forms see it: its rectangle, whether it shows, and an item that
// follows its top edge, so inputs can stay above it.
QtObject {
    id: keyboard

    readonly property rect keyboardRect: Utils.os.isIos ? IOSKeyboard.keyboardRect
                                                        : Qt.inputMethod.keyboardRectangle
    readonly property bool isVisible: {
        if (Utils.os.isIos)
            return IOSKeyboard.keyboardVisible
        if (Utils.os.isAndroid)
            return keyboardRect.y > 0 && keyboardRect.y < sApp.availableGeometry.height
        return Qt.inputMethod.visible
    }

    readonly property Component keyboardComponent: Component {
        Item {
            x: keyboard.keyboardRect.x
            y: keyboard.followerY(Utils.os.isIos, keyboard.isVisible, keyboard.keyboardRect.y,
                                  sApp.availableGeometry.height,
                                  parent && parent.parent ? parent.parent.height : 0)
            width: keyboard.keyboardRect.width
            height: keyboard.keyboardRect.height

            Behavior on y {
                enabled: Utils.os.isIos
                NumberAnimation {
                    easing.type: Easing.OutQuint
                    duration: 2 * IOSKeyboard.animationDuration
                }
            }
        }
    }

    signal showed
    signal hided

    // Where the follower's top edge goes. The keyboard's rectangle is not valid on iOS before
    // its first show, so a hidden keyboard there sits at the bottom of the available area. A
    // platform without a keyboard rectangle (a desktop) has it at the bottom of the item that
    // holds the follower, so whatever is anchored above it keeps the whole height.
    function followerY(isIos, isVisible, rectY, availableHeight, holderHeight) {
        if (isIos)
            return isVisible ? rectY : availableHeight
        if (!isVisible)
            return holderHeight
        return rectY
    }

    function hideKeyboard() {
        if (Utils.os.isDesktop)
            return
        // The root window is published once it exists.
        var window = typeof root === "undefined" ? null : root
        if (window && window.activeFocusItem)
            window.activeFocusItem.focus = false
        Log.cMsgF(LogCat.MOBILE_KEYBOARD, "Hide keyboard completed. activeFocusItem =",
                  window ? window.activeFocusItem : null)
    }

    onKeyboardRectChanged: Log.cMsgF(LogCat.MOBILE_KEYBOARD, "Keyboard.qml rect changed", keyboardRect)
    onIsVisibleChanged: {
        Log.cMsgF(LogCat.MOBILE_KEYBOARD, "Keyboard.qml visible changed", isVisible)
        if (isVisible)
            showed()
        else
            hided()
    }
}
