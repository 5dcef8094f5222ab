import QtQuick 2.15

// A text in capitals that acts as a button, with an optional icon at its right end.
Text {
    id: button

    property bool enableScaleAnimation: true
    property alias img: image

    signal clicked

    font {
        capitalization: Font.AllUppercase
        pointSize: 8 * sp
    }
    padding: 5 * dp
    rightPadding: image.width + padding
    anchors.rightMargin: padding
    scale: enableScaleAnimation && mouseArea.pressed ? 0.95 : 1

    Image {
        id: image

        anchors {
            right: parent.right
            rightMargin: button.padding
            verticalCenter: parent.verticalCenter
        }
        height: button.contentHeight
        width: height
        fillMode: Image.PreserveAspectFit
        Component.onCompleted: sourceSize = Qt.size(width, height)
    }
    MouseArea {
        id: mouseArea

        anchors.fill: parent
        onClicked: button.clicked()
    }
}
