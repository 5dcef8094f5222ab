import QtQuick 2.15

// A text in capitals that acts as a button, with an optional icon at its right end. It is a Tab
// stop: Space, Return or Enter press it, and with the keys it is framed and tinted as the image
// buttons are.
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
    activeFocusOnTab: true
    // Return here presses this button, not the form's own (the sign-in).
    Keys.onPressed: {
        if (event.key === Qt.Key_Space || event.key === Qt.Key_Return
                || event.key === Qt.Key_Enter) {
            if (!event.isAutoRepeat)
                button.clicked()
            event.accepted = true
        }
    }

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
