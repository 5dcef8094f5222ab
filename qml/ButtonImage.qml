import QtQuick 2.15
import QtQuick.Controls 1.4
import QtQuick.Controls.Styles 1.4

// A button that is only its image, which shrinks a little while pressed.
Button {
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
}
