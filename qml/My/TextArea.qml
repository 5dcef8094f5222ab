import QtQuick 2.15
import QtQuick.Controls 1.4
import QtQuick.Controls.Styles 1.4
import TextSingleton 1.0

// A multi-line input with a framed look and a placeholder that fades while there is text.
TextArea {
    id: area

    property string placeholderText: ""
    property real pointSize: 8 * sp

    font.pointSize: pointSize
    style: TextAreaStyle {
        textMargin: 4 * dp
        frame: Item {
            implicitWidth: Math.round(TextSingleton.implicitHeight * 8) * dp
            implicitHeight: Math.max(25, Math.round(TextSingleton.implicitHeight * 1.2)) * dp

            Rectangle {
                anchors {
                    fill: parent
                    bottomMargin: -1 * dp
                }
                color: "#44ffffff"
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
                        color: "#e0e0e0"
                    }
                    GradientStop {
                        position: 0.1
                        color: "#fff"
                    }
                    GradientStop {
                        position: 1
                        color: "#fff"
                    }
                }
            }
        }
    }

    Label {
        id: placeholder

        anchors {
            fill: parent
            margins: area.textMargin
        }
        text: area.placeholderText
        horizontalAlignment: Text.AlignJustify
        color: Qt.rgba(0, 0, 0, 0.5)
        opacity: area.text.length === 0 && !area.inputMethodComposing ? 1 : 0
        visible: opacity !== 0
        wrapMode: Text.WordWrap
        elide: Text.ElideRight
        font.pointSize: 8 * sp

        Behavior on opacity {
            NumberAnimation {
                duration: 90
            }
        }
    }
}
