import QtQuick 2.15
import QtQuick.Controls 2.15 as Labs

// An image that loads in the background, with a busy indicator while it does: one that cannot be
// loaded is not awaited any longer.
Image {
    id: image

    signal loaded

    asynchronous: true
    onStatusChanged: {
        if (status === Image.Ready)
            loaded()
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
