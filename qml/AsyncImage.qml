import QtQuick 2.15
import QtQuick.Controls 2.15 as Labs

// An image that loads in the background, with a busy indicator while it does. One that cannot be
// loaded, or has not come within loadTimeLimit (a server may take a request and never answer),
// is not awaited any longer: fallbackSource stands in for it, or, without one, nothing.
Image {
    id: image

    property url fallbackSource
    property int loadTimeLimit: 5000

    signal loaded

    function _giveUp() {
        if (String(source) !== String(fallbackSource))
            source = fallbackSource
    }

    asynchronous: true
    onStatusChanged: {
        if (status === Image.Ready)
            loaded()
        else if (status === Image.Error && String(fallbackSource) !== "")
            _giveUp()
    }
    // A new picture asked for while the last was still coming gets the whole time of its own.
    onSourceChanged: {
        if (loadTimer.running)
            loadTimer.restart()
    }

    Timer {
        id: loadTimer

        interval: image.loadTimeLimit
        running: image.status === Image.Loading
        onTriggered: image._giveUp()
    }
    Labs.BusyIndicator {
        objectName: "busyIndicator"
        anchors.centerIn: parent
        width: image.width / 4
        height: width
        running: image.status === Image.Loading
        visible: running
    }
}
