import QtQuick 2.15
import Design 1.0
import Log 1.0

// The status line at the window's bottom (two lines for a long text), in an error look when
// isError. Each text it
// takes is also a debug line, "Status: TEXT" or "Status error: TEXT", from which tests and people
// follow the way through the forms.
Rectangle {
    id: bar

    property bool isError: false
    property alias text: label.text
    // The form whose error is shown (it goes with the form), or null for an error of the
    // window's own, which stays until replaced.
    property var errorOwner: null

    // With notOverrideError, a shown error stays.
    function setText(text, notOverrideError) {
        if (isError && notOverrideError === true)
            return
        isError = false
        errorOwner = null
        label.text = text
        Log.msg("Status:", text)
    }

    function setErrorText(text, owner) {
        isError = true
        errorOwner = owner || null
        label.text = text
        Log.msg("Status error:", text)
    }

    // The owner's error, if it is still the one shown, goes.
    function dropErrorOf(owner) {
        if (isError && owner && errorOwner === owner)
            setText("")
    }

    height: Math.max(21 * dp, Math.ceil(label.contentHeight + topLine.height + 4 * dp))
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
    Text {
        id: label

        objectName: "statusText"
        anchors {
            left: parent.left
            leftMargin: 2 * dp
            right: parent.right
            rightMargin: 2 * dp
            verticalCenter: parent.verticalCenter
            verticalCenterOffset: topLine.height / 2
        }
        // A text too long for the line (an error that says what to check, or a Russian text,
        // which runs longer than the English) goes on to a second line at the same size; the bar
        // grows for it. Only one too long even for two lines is cut.
        wrapMode: Text.Wrap
        maximumLineCount: 2
        elide: Text.ElideRight
        // Texts name servers and realms: never markup.
        textFormat: Text.PlainText
        font {
            pointSize: 7 * sp
            family: "Helvetica Neue"
        }
    }
}
