import QtQuick 2.15
import QtQuick.Controls 1.4
import QtQuick.Controls.Styles 1.4
import TextSingleton 1.0
import "My" as My

// A button with a vertical gradient of the caller's colours.
My.Button {
    id: button

    property color bgColor1: "#fefefe"
    property color bgColor2: "#e3e3e3"
    property color bgColorPressed1: "#aaa"
    property color bgColorPressed2: "#ccc"

    style: ButtonStyle {
        background: Item {
            id: face

            readonly property bool isPressed: control.pressed
                                              || (control.checkable && control.checked)

            implicitWidth: Math.round(TextSingleton.implicitHeight * 4.5)
            implicitHeight: Math.max(25, Math.round(TextSingleton.implicitHeight * 1.2))

            Rectangle {
                anchors.fill: parent
                anchors.bottomMargin: face.isPressed ? 0 : -1
                color: "#10000000"
                radius: base.radius
            }
            Rectangle {
                id: base

                anchors.fill: parent
                radius: TextSingleton.implicitHeight * 0.16
                border.color: control.activeFocus ? "#47b" : "#999"
                gradient: Gradient {
                    GradientStop {
                        position: 0
                        color: face.isPressed ? button.bgColorPressed1 : button.bgColor1
                    }
                    GradientStop {
                        position: face.isPressed ? 0.1 : 1
                        color: face.isPressed ? button.bgColorPressed2 : button.bgColor2
                    }
                }
            }
            Rectangle {
                anchors.fill: parent
                radius: base.radius
                color: control.activeFocus ? "#47b" : "white"
                opacity: control.hovered || control.activeFocus ? 0.1 : 0

                Behavior on opacity {
                    NumberAnimation {
                        duration: 100
                    }
                }
            }
        }
    }
}
