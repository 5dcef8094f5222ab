import QtQuick 2.15
import QtQml 2.15
import Utils 1.0

// Hosts the About and feedback cards, sliding in from the right. The cards are built ahead of
// use while the host is prepared, and built afresh after every closing, so each opening finds
// no rating chosen and no feedback text.
Item {
    id: host

    // Build the cards ahead of use.
    property bool prepareMode: false
    property bool isOpen: false
    // The open animation has completed.
    property bool _opened: false
    readonly property Item panel: loader.item
    // A phone in portrait shows one card at a time; a tablet, and so any desktop, both.
    readonly property bool isPhone: !Utils.isTablet && !Utils.os.isDesktop

    function toggle() {
        isOpen = !isOpen
    }

    function close() {
        isOpen = false
    }

    function release() {
        if (isOpen || _opened || loader.status === Loader.Loading)
            return
        loader.active = false
        if (prepareMode)
            loader.active = true
    }

    onPrepareModeChanged: {
        if (prepareMode)
            loader.active = true
        else
            release()
    }
    on_OpenedChanged: {
        if (!_opened)
            release()
    }

    Connections {
        target: sApp

        function onIsLandscapeChanged() {
            if (sApp.isLandscape && host.isPhone)
                host.close()
        }
    }
    // A tap anywhere outside the cards closes them.
    MouseArea {
        anchors.fill: parent
        enabled: host.isOpen
        onClicked: host.close()
    }
    Loader {
        id: loader

        anchors.fill: parent
        active: false
        asynchronous: true
        sourceComponent: panelComponent
        onStatusChanged: {
            if (status === Loader.Ready || status === Loader.Null)
                host._opened = false
            if (status === Loader.Ready && !host.prepareMode)
                host.release()
        }
    }
    Binding {
        target: loader.item
        property: "isOpen"
        value: host.isOpen
        when: loader.item !== null
        restoreMode: Binding.RestoreNone
    }
    Connections {
        target: loader.item

        function onIsOpenedChanged() {
            host._opened = loader.item.isOpened
        }
        function onExitClicked() {
            host.close()
        }
    }

    Component {
        id: panelComponent

        Item {
            id: panel

            property bool isOpen: false
            readonly property bool isOpened: about.isOpened
            readonly property alias about: about
            readonly property alias feedback: feedback

            signal exitClicked

            clip: true

            About {
                id: about

                property bool isOpened: false

                objectName: "aboutCard"
                width: 200 * dp
                height: panel.height
                x: panel.width + 5 * dp
                // Beyond the edge it is out of sight, and so out of the keys' way: nothing
                // hidden may be reached with Tab or take what is typed.
                visible: x < panel.width
                state: {
                    if (!panel.isOpen)
                        return "closed"
                    if (sApp.isLandscape || !host.isPhone || !isRatingSelected)
                        return "open"
                    return "openAndHidden"
                }

                states: [
                    State {
                        name: "closed"
                        PropertyChanges {
                            target: about
                            x: panel.width + 5 * dp
                        }
                    },
                    State {
                        name: "open"
                        PropertyChanges {
                            target: about
                            x: panel.width - about.width
                        }
                    },
                    State {
                        name: "openAndHidden"
                        PropertyChanges {
                            target: about
                            x: panel.width + 5 * dp
                        }
                    }
                ]
                transitions: [
                    Transition {
                        from: "openAndHidden"
                        to: "open"
                        ScriptAction {
                            script: about.isOpened = true
                        }
                    },
                    Transition {
                        to: "open,openAndHidden"
                        SequentialAnimation {
                            NumberAnimation {
                                property: "x"
                                duration: 200
                                easing.type: Easing.InOutQuad
                            }
                            ScriptAction {
                                script: about.isOpened = true
                            }
                        }
                    },
                    Transition {
                        to: "closed"
                        SequentialAnimation {
                            NumberAnimation {
                                property: "x"
                                duration: 200
                                easing.type: Easing.InOutQuad
                            }
                            ScriptAction {
                                script: about.isOpened = false
                            }
                        }
                    }
                ]
            }
            Feedback {
                id: feedback

                // Not a state: the card's own states show what became of a request.
                readonly property bool isOpen: about.isRatingSelected && panel.isOpen

                objectName: "feedbackCard"
                x: isOpen ? 0 : panel.width
                visible: x < panel.width
                width: host.isPhone && !sApp.isLandscape ? panel.width : panel.width - about.width
                height: (sApp.isSmallDevice ? 110 : 150) * dp
                selectedRating: about.selectedRating
                onExitClicked: panel.exitClicked()
                // A rating is chosen to write about it: the text takes the keys.
                onIsOpenChanged: {
                    if (isOpen && !Utils.os.isMobile)
                        textArea.forceActiveFocus()
                }

                Behavior on x {
                    NumberAnimation {
                        duration: 200
                        easing.type: Easing.InOutQuad
                    }
                }
            }
        }
    }
}
