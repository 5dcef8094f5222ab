import QtQuick 2.15
import "." as This

// Stands in for the chat until it is built: the chat's window sizes and orientations; it appears
// at once and shows nothing.
This.FormA {
    objectName: "FormChat"
    isResizable: true
    screenOrientation: Qt.PrimaryOrientation
    masterWidth: 550 * dp
    masterHeight: 350 * dp
    masterMinWidth: 350 * dp
    masterMinHeight: 250 * dp
    masterMaxWidth: 99999 * dp
    masterMaxHeight: 99999 * dp
}
