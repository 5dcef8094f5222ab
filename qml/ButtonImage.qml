import QtQuick 2.15
import QtQuick.Controls 1.4
import QtQuick.Controls.Styles 1.4
import "My" as My

// A button that is only its image, which shrinks a little while pressed. With the keys it is
// framed and tinted as the other buttons are, over the image: an image alone shows no focus.
My.Button {
    id: button

    property bool enableScaleAnimation: true
    property alias img: image

    scale: enableScaleAnimation && pressed ? 0.9 : 1
    style: ButtonStyle {
        background: Item {
        }
    }

    AsyncImage {
        id: image

        anchors.fill: parent
        fillMode: Image.PreserveAspectFit
        asynchronous: false
        Component.onCompleted: sourceSize = Qt.size(width, height)
    }
    Rectangle {
        anchors.fill: parent
        visible: button.activeFocus
        radius: 3 * dp
        color: Qt.rgba(0.27, 0.47, 0.73, 0.15)
        border {
            color: "#47b"
            width: 2 * dp
        }
    }
}
