import QtQuick 2.15
import QtQuick.Layouts 1.15
import Design 1.0

// The name in a ChoiceItem's row, shown as plain text, larger while its item is current. A name
// longer than the row has room for is set smaller, so that it is read whole; only one that does
// not fit even so is cut.
Text {
    property bool isCurrent: false

    Layout.fillWidth: true
    textFormat: Text.PlainText
    horizontalAlignment: Text.AlignHCenter
    fontSizeMode: Text.HorizontalFit
    minimumPointSize: 7 * sp
    elide: Text.ElideRight
    color: Design.color.blackText
    style: Text.Raised
    styleColor: Design.color.shadowOnMidLightGray
    font {
        family: "Morpheus"
        pointSize: 12 * sp
        bold: true
    }
    scale: isCurrent ? 1.1 : 1

    Behavior on scale {
        NumberAnimation {
            duration: 200
        }
    }
}
