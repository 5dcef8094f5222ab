pragma Singleton
import QtQuick 2.15
import Log 1.0

// Platform tests and small helpers of the forms.
QtObject {
    readonly property QtObject os: QtObject {
        readonly property bool isAndroid: Qt.platform.os === "android"
        readonly property bool isIos: Qt.platform.os === "ios"
        readonly property bool isMobile: ["android", "ios", "winphone", "blackberry"].indexOf(
                                             Qt.platform.os) >= 0
        readonly property bool isDesktop: ["linux", "osx", "unix", "windows"].indexOf(
                                              Qt.platform.os) >= 0
    }
    readonly property bool isPortraitOrDesktop: sApp.isPortrait || os.isDesktop
    readonly property bool isTablet: sApp.isTablet
    // A desktop counts as a tablet by its screen, but the window of a form that is not resizable
    // has a phone's size (the form's master size): such a form is laid out as on a phone.
    readonly property bool isTabletLayout: isTablet && os.isMobile

    // A session's handler of that id; null without a session, or while its list lacks one.
    function handlerOf(session, id) {
        return session && session.handlers ? session.handlers[id] || null : null
    }

    function imageHeightPreserveAspectFit(img, width) {
        var w = width === undefined ? img.width : width
        return img.implicitWidth > 0 ? w * img.implicitHeight / img.implicitWidth : 0
    }

    function imageWidthPreserveAspectFit(img, height) {
        var h = height === undefined ? img.height : height
        return img.implicitHeight > 0 ? h * img.implicitWidth / img.implicitHeight : 0
    }

    // A dialog window held at one width and one height (a window property pair: "Width" or
    // "Height"). Bounds and size move together without ever crossing: the maximum goes first when
    // the window grows, the minimum first when it shrinks.
    function fixWindowSize(window, dimension, size) {
        var length = dimension.toLowerCase()
        if (size >= window[length]) {
            window["maximum" + dimension] = size
            window[length] = size
            window["minimum" + dimension] = size
        } else {
            window["minimum" + dimension] = size
            window[length] = size
            window["maximum" + dimension] = size
        }
    }

    // A dialog window that goes hands the keys back to the window it stood over, whatever closed
    // it: on a display without a window manager nothing else does, and what is typed next would
    // reach no window at all.
    function giveKeysBack(dialogWindow) {
        if (dialogWindow.transientParent)
            dialogWindow.transientParent.requestActivate()
    }

    // Every address the interface hands to the desktop goes through here: it comes from a web
    // service, a partner or a label's text, so only web pages are opened, never a file or a
    // program's own scheme.
    function openUrlExternally(url) {
        var text = String(url)
        if (/^https?:\/\/[^\s\/?#]+/i.test(text))
            return Qt.openUrlExternally(text)
        Log.wrn("Not a web address, not opened:", JSON.stringify(text))
        return false
    }
}
