import QtQuick 2.15
import QtQuick.Controls 1.4
import Utils 1.0

// A label whose links open in the desktop's browser, with a pointing hand over them.
Label {
    id: label

    // The activated link, not the hovered one: on a touch screen nothing hovers.
    onLinkActivated: Utils.openUrlExternally(link)

    MouseArea {
        anchors.fill: parent
        acceptedButtons: Qt.NoButton
        cursorShape: label.hoveredLink !== "" ? Qt.PointingHandCursor : Qt.ArrowCursor
    }
}
