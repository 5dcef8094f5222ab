import QtQuick 2.15

// The settings of an Android text field; this build has no Android editor behind them.
Item {
    property real pointSize: 8 * sp
    property real textHeight: 16 * dp
    property real fieldHeight
    property color textColor: "black"
    property int maximumLength: 0
    property string placeholderText
    property color backgroundColor: "white"
    property color disabledBackgroundColor: "lightgray"
    property real paddingTop: 5 * dp
    property real paddingBottom: 5 * dp
    property real paddingLeft: 5 * dp
    property real paddingRight: 5 * dp
    property var regExpValidator
    property bool acceptableInput: true
    property bool multiline: false
    property int inputType
    property int gravity
    property bool fullscreenEdit: true

    signal returnPressed
    signal backPressed
    signal editorAction(int action)
}
