import QtQuick 2.15
import QtQuick.Controls 1.4
import QtQuick.Layouts 1.15
import QtQuick.Window 2.15
import Design 1.0
import Utils 1.0
import "My" as My

// Tells the user of a newer version in a dialog window of its own: download it, put it off, or
// never hear of that build again. A mandatory update can only be downloaded; closing its dialog
// ends the program (the main window does that on dialogClosing).
Loader {
    id: dialog

    property int _versionBuild
    property string _versionStr
    property string _changelogIntro
    property string _changelogText
    property string _downloadUrl
    property bool _isMandatory

    signal dialogClosing(bool isMandatory)

    // An open dialog takes the new values; there is never a second window.
    function showUpdateDialogWithParams(versionBuild, versionStr, changelogIntro, changelogText,
                                        downloadUrl, isMandatory) {
        _versionBuild = versionBuild
        _versionStr = versionStr
        _changelogIntro = changelogIntro
        _changelogText = changelogText
        _downloadUrl = downloadUrl
        _isMandatory = isMandatory
        active = true
    }

    active: false
    asynchronous: true
    sourceComponent: Window {
        id: window

        property bool isDetailsShown: false
        // The window is placed by its height until the user first opens the change list, which
        // then unfolds below. Its texts and buttons take their sizes only once it shows, so its
        // first heights are not yet its own.
        property bool _isPlacedForGood: false

        // The height of what the window shows.
        function fitHeight() {
            Utils.fixWindowSize(window, "Height",
                                Math.ceil(content.implicitHeight + content.anchors.margins * 2))
            if (!_isPlacedForGood)
                place()
        }

        // Over the middle of the program's window, where the user is looking, as far as the
        // screen lets it: a dialog wider than the window must not start off the screen.
        function place() {
            var owner = dialog.Window.window
            var middleX = owner ? owner.x + owner.width / 2 : Screen.virtualX + Screen.width / 2
            var middleY = owner ? owner.y + owner.height / 2 : Screen.virtualY + Screen.height / 2
            var left = Screen.virtualX
            var top = Screen.virtualY
            var right = left + Screen.width - width
            var bottom = top + Screen.height - height
            x = Math.round(Math.max(left, Math.min(right, middleX - width / 2)))
            y = Math.round(Math.max(top, Math.min(bottom, middleY - height / 2)))
        }

        objectName: "updateDialogWindow"
        title: qsTr("New version available")
        color: Design.color.dialogGray
        flags: Qt.Dialog | Qt.CustomizeWindowHint | Qt.WindowTitleHint | Qt.WindowSystemMenuHint
               | Qt.WindowCloseButtonHint
        modality: Qt.ApplicationModal
        transientParent: dialog.Window.window
        width: 500
        minimumWidth: width
        maximumWidth: width
        onClosing: {
            // The sign-in form under it takes the keys again.
            Utils.giveKeysBack(window)
            dialog.active = false
            dialog.dialogClosing(dialog._isMandatory)
        }
        Component.onCompleted: {
            fitHeight()
            show()
        }

        // Escape puts the update off, as "Not now" does; a mandatory update's dialog closes, as
        // its close button does, which ends the program.
        Shortcut {
            sequence: StandardKey.Cancel
            onActivated: window.close()
        }
        ColumnLayout {
            id: content

            objectName: "updateContent"
            anchors {
                top: parent.top
                left: parent.left
                right: parent.right
                margins: 15
            }
            spacing: 15
            // Not a binding: the layout settles its wrapped texts only when asked for its size.
            onImplicitHeightChanged: Qt.callLater(window.fitHeight)

            Label {
                objectName: "updateText"
                Layout.fillWidth: true
                font.bold: true
                wrapMode: Text.Wrap
                // The version text is the web service's: never markup.
                textFormat: Text.PlainText
                text: dialog._isMandatory
                      ? qsTr("Download Tiralo %1 to go on using it.")
                        .arg(dialog._versionStr)
                      : qsTr("New version Tiralo (%1) is available. Do you want to download the update now?")
                        .arg(dialog._versionStr)
            }
            My.Label {
                objectName: "changelogIntro"
                Layout.fillWidth: true
                wrapMode: Text.Wrap
                visible: text !== ""
                text: dialog._changelogIntro
            }
            RowLayout {
                Layout.alignment: Qt.AlignRight
                spacing: 10

                My.Button {
                    objectName: "showDetailsButton"
                    text: qsTr("Show details")
                    visible: dialog._changelogText !== ""
                    onClicked: {
                        window._isPlacedForGood = true
                        window.isDetailsShown = !window.isDetailsShown
                    }
                }
                ButtonColored {
                    objectName: "downloadButton"
                    text: qsTr("Download")
                    bgColor1: Qt.lighter("green", 1.7)
                    bgColor2: Qt.lighter("green", 1.4)
                    bgColorPressed1: Qt.lighter("green", 1.5)
                    bgColorPressed2: Qt.lighter("green", 1.3)
                    onClicked: {
                        Utils.openUrlExternally(dialog._downloadUrl)
                        Qt.quit()
                    }
                }
                My.Button {
                    objectName: "notNowButton"
                    text: qsTr("Not now")
                    visible: !dialog._isMandatory
                    onClicked: window.close()
                }
                My.Button {
                    objectName: "neverAskButton"
                    text: qsTr("Never ask me again")
                    visible: !dialog._isMandatory
                    onClicked: {
                        sConf.setUnwantedUpdateBuild(dialog._versionBuild)
                        window.close()
                    }
                }
            }
            My.Label {
                objectName: "changelogText"
                Layout.fillWidth: true
                Layout.fillHeight: true
                wrapMode: Text.Wrap
                visible: window.isDetailsShown
                text: dialog._changelogText
            }
        }
    }
}
