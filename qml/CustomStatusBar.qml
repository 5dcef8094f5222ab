import QtQuick 2.15
import QtQuick.Layouts 1.15
import Design 1.0
import Log 1.0

// The one line of status at the window's bottom, in an error look when isError. Each text it
// takes is also a debug line, "Status: TEXT" or "Status error: TEXT", from which tests and people
// follow the way through the forms.
Rectangle {
    id: bar

    property bool isError: false
    property alias text: label.text

    // With notOverrideError, a shown error stays.
    function setText(text, notOverrideError) {
        if (isError && notOverrideError === true)
            return
        isError = false
        label.text = text
        Log.msg("Status:", text)
    }

    function setErrorText(text) {
        isError = true
        label.text = text
        Log.msg("Status error:", text)
    }

    height: 21 * dp
    width: parent ? parent.width : 0
    gradient: Gradient {
        GradientStop {
            position: 0
            color: bar.isError ? Design.color.darkRed1 : Design.color.midlightGray1
        }
        GradientStop {
            position: 1
            color: bar.isError ? Design.color.darkRed2 : Design.color.midlightGray2
        }
    }

    Rectangle {
        id: topLine

        anchors {
            top: parent.top
            left: parent.left
            right: parent.right
        }
        height: 1 * dp
        color: bar.isError ? Design.color.borderDarkRed : Design.color.borderMidLightGray
    }
    RowLayout {
        anchors {
            fill: parent
            leftMargin: 2 * dp
        }

        Text {
            id: label

            objectName: "statusText"
            Layout.fillWidth: true
            // A text too long for the line (the Russian ones run longer than the English) is
            // made smaller rather than losing its end; only one that is too long even so is cut.
            fontSizeMode: Text.HorizontalFit
            minimumPointSize: 5 * sp
            elide: Text.ElideRight
            // Texts name servers and realms: never markup.
            textFormat: Text.PlainText
            font {
                pointSize: 7 * sp
                family: "Helvetica Neue"
            }
        }
    }
}
