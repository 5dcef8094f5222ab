import QtQuick 2.15
import Utils 1.0

// Builds the variant of a piece of interface that suits the platform.
Loader {
    property Component mobile
    property Component desktop
    property Component tablet
    property Component android
    property Component ios
    readonly property bool isReady: status === Loader.Ready

    // The first that applies: android or ios on their platform when given, desktop on any
    // platform that is not mobile, tablet on a tablet when given, else mobile.
    function componentFor(os, isTablet) {
        if (os.isAndroid && android)
            return android
        if (os.isIos && ios)
            return ios
        if (!os.isMobile)
            return desktop
        if (isTablet && tablet)
            return tablet
        return mobile
    }

    asynchronous: false
    sourceComponent: componentFor(Utils.os, Utils.isTablet)
}
