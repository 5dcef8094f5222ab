import QtQuick 2.15
import QtQuick.Controls 1.4
import Keyboard 1.0
import Utils 1.0
import "ChatText.js" as ChatText

// The chat's lines, oldest first, each in the colour of its message type with its sender as a
// link. Lines are only ever appended; the view builds only the lines in sight, so a long stay
// costs no more to show than a short one.
Item {
    id: chatView

    readonly property alias count: lines.count
    // The lines the view has taken in (placed, when it keeps to the end).
    readonly property int shownCount: _shownCount
    readonly property alias listView: list
    readonly property real pointSize: (Utils.os.isMobile ? 9 : 10) * sp
    // Whether new lines bring the view to the end: true until the user scrolls away from it,
    // true again once they scroll back to it.
    property bool followsEnd: true
    property bool _positioning: false
    // Lines before this one have been shown (their "added" is 1).
    property int _shownCount: 0

    signal playerLinkActivated(string name)

    function addMessage(msgType, name, text, channel) {
        lines.append({
                         "msgType": msgType,
                         "name": name || "",
                         "text": text || "",
                         "channel": channel || "",
                         "added": 0
                     })
    }

    // Within a pixel or two of the end: lengths in dp are fractional, positions whole pixels.
    function isAtEnd() {
        return list.contentY + list.height >= list.originY + list.contentHeight - 2
    }

    function moveToEnd() {
        _positioning = true
        list.forceLayout()
        list.positionViewAtEnd()
        _positioning = false
        followsEnd = true
    }

    // Marks the new lines as shown once the view has built those in sight, so that these fade
    // in; a line built later (scrolled back to) is shown at once.
    function showNewLines() {
        if (followsEnd)
            moveToEnd()
        for (var i = _shownCount; i < lines.count; ++i)
            lines.setProperty(i, "added", 1)
        _shownCount = lines.count
    }

    function onLinkActivated(link) {
        // Chat lines open no address: the markup already turned server links into their text.
        var player = ChatText.playerOfLink(link)
        if (player !== null && player !== "")
            playerLinkActivated(player)
    }

    ScrollView {
        anchors.fill: parent

        ListView {
            id: list

            model: ListModel {
                id: lines

                onCountChanged: endTimer.start()
            }
            spacing: 1 * dp
            // The bottom margin, as a footer: positioning at the end takes it in.
            footer: Item {
                height: 5 * dp
            }
            boundsBehavior: Flickable.StopAtBounds
            // Only scrolling moves the content's top (a line added at the end does not), and the
            // user's scrolling decides whether the view keeps to the end.
            onContentYChanged: {
                if (!chatView._positioning)
                    chatView.followsEnd = chatView.isAtEnd()
            }
            onHeightChanged: {
                chatView.followsEnd = true
                endTimer.start()
            }

            delegate: Text {
                id: line

                width: ListView.view.width
                textFormat: Text.RichText
                text: ChatText.lineHtml(model.msgType, model.name, model.text, model.channel)
                color: ChatText.colorFor(model.msgType)
                wrapMode: Text.Wrap
                style: Text.Raised
                styleColor: Qt.darker("gray", 2.8)
                font {
                    family: "Roboto"
                    bold: false
                    pointSize: chatView.pointSize
                }
                opacity: model.added
                onLinkActivated: chatView.onLinkActivated(link)

                Behavior on opacity {
                    NumberAnimation {
                        duration: 150
                    }
                }
                HoverHandler {
                    cursorShape: line.hoveredLink !== "" ? Qt.PointingHandCursor : Qt.ArrowCursor
                }
            }
        }
    }
    // Lines come in bursts: the view goes to the end once a frame, not once a line, so it
    // builds only the lines a frame shows.
    Timer {
        id: endTimer

        interval: 16
        onTriggered: chatView.showNewLines()
    }
    // A tap on a line or on the empty area below the last one closes the on-screen keyboard;
    // a tap on a link still reaches the link.
    TapHandler {
        onTapped: Keyboard.hideKeyboard()
    }
}
