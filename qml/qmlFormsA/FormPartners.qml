import QtQuick 2.15
import QtQuick.Controls 1.4
import QtQuick.Controls 2.15 as Labs
import QtQuick.Controls.Styles 1.4
import QtGraphicalEffects 1.15
import ORV.Core 1.0
import Design 1.0
import Utils 1.0
import "." as This
import ".." as Root

// The partner game servers the web service lists, as a grid of logos: choosing one, or saying
// that none is the user's, leads to the sign-in form.
This.FormA {
    id: main

    readonly property int cellMargin: 10 * dp
    readonly property int cellSpacing: 3 * dp

    function choose(partner) {
        partnerServers.setCurrentPartnerServerLater(partner.serverId)
        nextForm()
    }

    objectName: "FormPartners"
    onLoadFinished: {
        notificationText(qsTr("Choose your server"))
        // Asked for, as the sign-in form asks for them for its first empty field: a focus only
        // declared reaches nothing until the window itself is given the keys.
        grid.forceActiveFocus()
    }
    // Showing this form forgets the saved choice: the next start offers it again unless the
    // user signs in.
    Component.onCompleted: {
        partnerServers.loadPropertiesFromBackendLater()
        partnerServers.waitForPropertiesLoaded()
        partnerServers.resetCurrentPartnerServer()
        sConf.setSavedPartnerServer(null)
        sConf.setSavedCustomServer(false)
    }

    PartnerServersModelFrontend {
        id: partnerServers
    }
    // The grid has the keys as the form appears: arrows move the mark, Return or Space chooses
    // the marked partner, Tab goes on to the button.
    ScrollView {
        anchors {
            top: parent.top
            left: parent.left
            right: parent.right
            bottom: footer.top
        }
        focus: true
        // The default look by name, so that no style component outlives the grid (its focus
        // frame's goes with the frame: see Controls1Styles).
        style: ScrollViewStyle {
        }

        GridView {
            id: grid

            readonly property int columns: Utils.isTabletLayout ? 3 : 2

            function chooseCurrent() {
                if (currentIndex >= 0 && currentIndex < count)
                    main.choose(partnerServers.partnersModel[currentIndex])
            }

            objectName: "partnersGrid"
            focus: true
            activeFocusOnTab: true
            keyNavigationEnabled: true
            model: partnerServers.partnersModel
            cellWidth: width / columns
            cellHeight: cellWidth - 12 * dp
            highlightMoveDuration: 200
            Keys.onReturnPressed: chooseCurrent()
            Keys.onEnterPressed: chooseCurrent()
            Keys.onSpacePressed: chooseCurrent()
            highlight: Item {
                Rectangle {
                    id: highlightFace

                    anchors {
                        fill: parent
                        margins: main.cellMargin - main.cellSpacing
                    }
                    radius: 1 * dp
                    color: Design.color.gray300
                }
                DropShadow {
                    anchors.fill: highlightFace
                    source: highlightFace
                    horizontalOffset: 1 * dp
                    verticalOffset: 1 * dp
                    radius: 8 * dp
                    samples: 2 * radius + 1
                    color: Design.color.shadowOnGrayLight
                }
            }
            delegate: Item {
                objectName: "partner" + index
                width: grid.cellWidth
                height: grid.cellHeight

                Column {
                    id: cell

                    anchors {
                        fill: parent
                        margins: main.cellMargin
                    }
                    spacing: main.cellSpacing

                    Root.AsyncImage {
                        objectName: "partnerLogo"
                        width: cell.width
                        height: cell.height - name.height - cell.spacing
                        fillMode: Image.PreserveAspectFit
                        sourceSize.width: cell.width
                        source: modelData.logo
                        // A logo that cannot be had, or never comes: the default one.
                        fallbackSource: qrc + "assets/img/dark.png"
                    }
                    // A name wider than the tile goes on in a second line, at the size of the
                    // rest; only one longer still is cut.
                    Text {
                        id: name

                        width: cell.width
                        horizontalAlignment: Text.AlignHCenter
                        // A partner's name is the partner's: never markup.
                        textFormat: Text.PlainText
                        text: modelData.serverName
                        font.pointSize: 8 * sp
                        wrapMode: Text.Wrap
                        maximumLineCount: 2
                        elide: Text.ElideRight
                    }
                }
                MouseArea {
                    anchors.fill: parent
                    cursorShape: Qt.PointingHandCursor
                    onClicked: {
                        // On a phone the first tap marks the cell, the second chooses it.
                        if (Utils.os.isMobile && grid.currentIndex !== index)
                            grid.currentIndex = index
                        else
                            main.choose(modelData)
                    }
                }
            }
        }
    }
    // Over the tiles, where they scroll: on a desktop the pointer marks the tile it moves to,
    // and a grid that comes up under a pointer at rest keeps the tile the keys marked.
    PointerMoveArea {
        parent: grid
        anchors.fill: parent
        z: 1
        enabled: !Utils.os.isMobile
        onMoved: {
            var at = mapToItem(grid.contentItem, x, y)
            var index = grid.indexAt(at.x, at.y)
            if (index >= 0)
                grid.currentIndex = index
        }
    }
    Rectangle {
        id: separator

        anchors {
            left: parent.left
            right: parent.right
            bottom: footer.top
        }
        height: 1 * dp
        color: Design.color.gray400
        layer.enabled: true
        layer.effect: DropShadow {
            horizontalOffset: 2 * dp
            verticalOffset: -2 * dp
            radius: 8 * dp
            samples: 2 * radius + 1
            color: Design.color.shadowOnGray
        }
    }
    Rectangle {
        id: footer

        anchors {
            left: parent.left
            right: parent.right
            bottom: parent.bottom
        }
        height: skipButton.height + 2 * 10 * dp
        color: Design.color.gray400

        Labs.Button {
            id: skipButton

            objectName: "skipButton"
            anchors {
                left: parent.left
                right: parent.right
                leftMargin: parent.width * 0.06
                rightMargin: parent.width * 0.06
                verticalCenter: parent.verticalCenter
            }
            height: 40 * dp
            highlighted: true
            font.pointSize: 8 * sp
            text: qsTr("Have not found my server")
            onClicked: main.nextForm()
            // The style presses a button with Space only; at a desktop Return does it too.
            Keys.onReturnPressed: main.nextForm()
            Keys.onEnterPressed: main.nextForm()

            // The style's own tint for the keys is too faint to see on this button: a frame in
            // the colour the address box's border takes for them.
            Rectangle {
                objectName: "skipButtonFocusMark"
                anchors {
                    fill: skipButton.background
                    margins: -3 * dp
                }
                visible: skipButton.activeFocus
                radius: 4 * dp
                color: "transparent"
                border {
                    width: 2 * dp
                    color: Design.color.blueDark
                }
            }
        }
    }
}
