import QtQuick 2.15
import QtQuick.Layouts 1.15
import QtGraphicalEffects 1.0
import ORV.DavIrazar 1.0
import Design 1.0
import Keyboard 1.0
import Utils 1.0
import "../.." as Root

// The bar above the chat: back, the character's class, race, level and name, and the About
// button. It rests above the top edge until it is first shown, then slides down.
Item {
    id: header

    property Player player: null
    // The world session overwrites its player object in place and the object's values never
    // announce a change: whoever binds it bumps this on every change of the player.
    property int playerRevision: 0
    property bool isVisible: false
    readonly property bool isShort: Keyboard.isVisible && sApp.isLandscape && !Utils.isTablet
                                    && !Utils.os.isDesktop
    readonly property real fontSize: (isShort ? 8 : 12) * sp
    readonly property string playerName: (playerRevision, player ? player.name : "")
    readonly property string playerLevel: (playerRevision, player ? String(player.level) : "")
    readonly property string iconClass: (playerRevision, player ? player.iconClass : "")
    readonly property string iconRace: (playerRevision, player ? player.iconRace : "")
    readonly property alias aboutButton: aboutButton
    readonly property alias backButton: backButton

    signal btnBackClicked
    signal btnAboutClicked

    height: (isShort ? 20 : 35) * dp
    y: isVisible ? 0 : -height - 10 * dp
    visible: false
    onIsVisibleChanged: {
        if (isVisible)
            visible = true
    }

    Behavior on y {
        NumberAnimation {
            duration: 250
            easing.type: Easing.InOutQuad
        }
    }

    Rectangle {
        id: bar

        anchors.fill: parent
        color: Design.color.gray300
        layer.enabled: true
        layer.effect: DropShadow {
            horizontalOffset: 2 * dp
            verticalOffset: 2 * dp
            radius: 8 * dp
            samples: 2 * radius + 1
            color: Design.color.shadowOnGrayLight
        }
    }
    RowLayout {
        anchors {
            fill: parent
            rightMargin: 6 * dp
        }
        spacing: 6 * dp

        Root.ButtonImage {
            id: backButton

            objectName: "chatBackButton"
            Layout.preferredWidth: header.height
            Layout.preferredHeight: header.height
            img.source: qrc + "assets/img/android_icons/ic_chevron_custom_left_gray700_24px.svg"
            onClicked: header.btnBackClicked()
        }
        Image {
            Layout.preferredWidth: 0.75 * header.height
            Layout.preferredHeight: Utils.imageHeightPreserveAspectFit(this, 0.75 * header.height)
            source: header.iconClass ? qrc + "assets/img/classes/" + header.iconClass : ""
            fillMode: Image.PreserveAspectFit
            smooth: true
        }
        Image {
            Layout.preferredWidth: 0.75 * header.height
            Layout.preferredHeight: Utils.imageHeightPreserveAspectFit(this, 0.75 * header.height)
            source: header.iconRace ? qrc + "assets/img/races/" + header.iconRace : ""
            fillMode: Image.PreserveAspectFit
            smooth: true
        }
        Text {
            textFormat: Text.PlainText
            text: header.playerLevel
            color: Design.color.blackText
            style: Text.Raised
            styleColor: Design.color.shadowOnMidLightGray
            font {
                family: "Roboto"
                pointSize: header.fontSize
                bold: true
            }
        }
        Text {
            objectName: "chatPlayerName"
            Layout.fillWidth: true
            textFormat: Text.PlainText
            text: header.playerName
            elide: Text.ElideRight
            color: Design.color.blackText
            style: Text.Raised
            styleColor: Design.color.shadowOnMidLightGray
            font {
                family: "Morpheus"
                pointSize: header.fontSize
                bold: true
            }
        }
        Root.ButtonImage {
            id: aboutButton

            objectName: "chatAboutButton"
            Layout.preferredWidth: 0.75 * header.height
            Layout.preferredHeight: 0.75 * header.height
            // Tablets, and so every desktop, have room for it in any orientation.
            visible: Utils.isTablet || Utils.os.isDesktop || sApp.isPortrait
            img.source: qrc + "assets/img/android_icons/ic_action_about_blue"
                        + (hovered ? "_hovered" : "") + ".png"
            onClicked: header.btnAboutClicked()
        }
    }
}
