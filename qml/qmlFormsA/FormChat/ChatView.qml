import QtQuick 2.15
import QtQuick.Controls 2.15
import QtQuick.Window 2.15
import Keyboard 1.0
import Utils 1.0
import "ChatText.js" as ChatText

// The chat's lines, oldest first, each in the colour of its message type with its sender as a
// link. Lines are appended, and only the newest are kept; the view builds only the lines in
// sight, so a long stay costs no more to show than a short one.
Item {
    id: chatView

    readonly property alias count: lines.count
    // The lines the view has taken in (placed, when it keeps to the end).
    readonly property int shownCount: _shownCount
    readonly property alias listView: list
    readonly property real pointSize: (Utils.os.isMobile ? 9 : 10) * sp
    // The lines kept: a server that floods the chat must take neither the memory nor the
    // window's speed with it, so the oldest go first.
    readonly property int maxLines: 10000
    // Whether new lines bring the view to the end: true until the user scrolls away from it,
    // true again once they scroll back to it.
    property bool followsEnd: true
    property bool _positioning: false
    // Where the user left a view scrolled away from the end: the line at its top, and how far
    // down that line (a share of its height) the view's top lies. Only the user changes it.
    property int _topIndex: -1
    property real _topShare: 0
    // What holds the view and keeps its height while the on-screen keyboard comes or goes (the
    // form); the window when none is given. On a desktop the window's status line takes its
    // second row from the form before the window grows for it, and gives it back before the
    // window shrinks: the view's height changes in a window of the same height, but not in a
    // form of the same height.
    property Item holder: null
    // The holder's height when the view last took a height of its own.
    property real _holderHeight: 0
    // A view scrolled away got another size: its top line goes back to the top once the lines
    // have been laid out for that size.
    property bool _restoresTopLine: false
    // One notch of a mouse wheel, as far as the platform scrolls text for it.
    readonly property real _wheelStep: Qt.styleHints.wheelScrollLines * 20 * dp
    // Lines before this one have been shown (their "added" is 1).
    property int _shownCount: 0
    readonly property int fadeDuration: 150
    // Lines that came and wait for the next frame.
    property var _pending: []
    // While the lines being shown fade in; when the last new lines came (ms since the epoch).
    property bool _fadesIn: false
    property real _lastNewLineTime: 0

    signal playerLinkActivated(string name)

    function addMessage(msgType, name, text, channel) {
        _pending.push({
                          "msgType": msgType,
                          "name": name || "",
                          "text": text || "",
                          "channel": channel || "",
                          "added": 0
                      })
        // Lines may come far faster than frames, and for long: past a margin the oldest go now.
        if (_pending.length > 2 * maxLines)
            _pending.splice(0, _pending.length - maxLines)
        endTimer.start()
    }

    // The lines that came since the last frame go into the list together, the oldest go, and a
    // view that follows the end is put there, all at once: no frame can show the list between
    // these steps (lines that are not the newest, or, with the lines in sight dropped, none).
    // One insertion and one removal a frame also spare the list a layout a line in a flood.
    function takeNewLines() {
        if (_pending.length === 0)
            return
        var batch = _pending
        _pending = []
        // Lines that the bound would drop at once are not even put in.
        if (batch.length > maxLines)
            batch = batch.slice(batch.length - maxLines)
        lines.append(batch)
    }

    function dropOldestLines() {
        var excess = lines.count - maxLines
        if (excess <= 0)
            return
        lines.remove(0, excess)
        _shownCount = Math.max(0, _shownCount - excess)
        if (_topIndex >= excess) {
            _topIndex -= excess
        } else if (_topIndex >= 0) {
            _topIndex = 0
            _topShare = 0
        }
    }

    // Within a pixel or two of the end: lengths in dp are fractional, positions whole pixels.
    function isAtEnd() {
        return list.contentY + list.height >= list.originY + list.contentHeight - 2
    }

    // Only the user takes the view away from the end: with the wheel, the scroll bar or a flick.
    // The list also moves by itself (it keeps its lines in place as their heights become known,
    // and a line may turn out taller than it reckoned when it went to the end): a view that keeps
    // to the end and is left short of it goes there again.
    function isUserScrolling() {
        return scrollBar.pressed || list.moving
    }

    function returnToEndLater() {
        if (followsEnd && !_positioning && !isAtEnd())
            endTimer.start()
    }

    function scrollByWheel(wheel) {
        var delta = wheel.pixelDelta.y
        if (delta === 0)
            delta = wheel.angleDelta.y / 120 * _wheelStep
        var top = list.originY
        var bottom = Math.max(top, list.originY + list.contentHeight - list.height)
        // The list reckons its end from the lines it has built: lines not yet built in sight
        // (new ones that came while the view was away) lengthen it once the view reaches them.
        // A wheel down to the reckoned end goes to the true one, and the view follows again.
        if (delta < 0 && list.contentY - delta >= bottom) {
            moveToEnd()
            return
        }
        list.contentY = Math.min(bottom, Math.max(top, list.contentY - delta))
        followsEnd = isAtEnd()
        noteTopLine()
    }

    // The user has moved the view: the line now at its top is the one it keeps there.
    function noteTopLine() {
        if (followsEnd)
            return
        var index = list.indexAt(0, list.contentY)
        // The top may lie in the spacing between two lines.
        if (index < 0)
            index = list.indexAt(0, list.contentY + list.spacing)
        var line = index >= 0 ? list.itemAtIndex(index) : null
        if (!line)
            return
        _topIndex = index
        _topShare = line.height > 0 ? Math.min(1, Math.max(0, (list.contentY - line.y)
                                                             / line.height)) : 0
    }

    // The window's size changed, or the status line's, or the keyboard came or went. A view at
    // the end stays there. A view scrolled away keeps its top line, as far down it as it was,
    // while the window or the status line changes (the list keeps the line's top in place, and a
    // line cut at the top that wraps into fewer rows would leave the view), but goes to the end
    // for the keyboard, which comes as the user sets out to write: the keyboard alone changes the
    // view's height in a holder of the same height.
    function takeNewSize(heightChanged) {
        var window = chatView.Window.window
        var holderHeight = holder ? holder.height : (window ? window.height : 0)
        if (heightChanged) {
            if (holderHeight === _holderHeight)
                followsEnd = true
            _holderHeight = holderHeight
        }
        if (followsEnd) {
            if (heightChanged)
                endTimer.start()
        } else if (_topIndex >= 0) {
            _restoresTopLine = true
        }
    }

    // In a frame, once the list has laid out its lines for the new size and before it is drawn.
    function restoreTopLine() {
        _restoresTopLine = false
        if (followsEnd || _topIndex < 0 || _topIndex >= lines.count)
            return
        _positioning = true
        list.forceLayout()
        list.positionViewAtIndex(_topIndex, ListView.Beginning)
        var line = list.itemAtIndex(_topIndex)
        if (line) {
            var top = list.originY
            var bottom = Math.max(top, list.originY + list.contentHeight - list.height)
            list.contentY = Math.min(bottom, Math.max(top, line.y + _topShare * line.height))
        }
        _positioning = false
    }

    function moveToEnd() {
        _positioning = true
        list.forceLayout()
        list.positionViewAtEnd()
        // The list bounds its move by the end it reckoned before the last lines were built, and a
        // last line that wraps to more rows than reckoned would stay cut at the bottom: the end
        // of the content, now known, is where the view goes.
        var end = list.originY + list.contentHeight - list.height
        if (list.contentY < end)
            list.contentY = end
        _positioning = false
        followsEnd = true
    }

    // Marks the new lines as shown once the view has built those in sight. A line that comes
    // alone, a fade's time after the one before, fades in; lines that come faster than that show
    // at once, or a flood would keep every line in sight faint. A line built later (scrolled back
    // to) is shown at once.
    function showNewLines() {
        takeNewLines()
        dropOldestLines()
        if (followsEnd)
            moveToEnd()
        var now = Date.now()
        _fadesIn = lines.count - _shownCount === 1 && now - _lastNewLineTime >= fadeDuration
        if (lines.count > _shownCount)
            _lastNewLineTime = now
        for (var i = _shownCount; i < lines.count; ++i)
            lines.setProperty(i, "added", 1)
        _fadesIn = false
        _shownCount = lines.count
    }

    function onLinkActivated(link) {
        // Chat lines open no address: the markup already turned server links into their text.
        var player = ChatText.playerOfLink(link)
        if (player !== null && player !== "")
            playerLinkActivated(player)
    }

    ListView {
        id: list

        anchors.fill: parent
        clip: true
        model: ListModel {
            id: lines
        }
        spacing: 1 * dp
        // The bottom margin, as a footer: positioning at the end takes it in.
        footer: Item {
            height: 5 * dp
        }
        boundsBehavior: Flickable.StopAtBounds
        // A finger flicks the lines; on a desktop a drag leaves them where they are, the wheel
        // and the scroll bar scroll.
        interactive: Utils.os.isMobile
        onContentYChanged: {
            if (chatView._positioning)
                return
            if (chatView.isUserScrolling()) {
                chatView.followsEnd = chatView.isAtEnd()
                chatView.noteTopLine()
            } else {
                chatView.returnToEndLater()
            }
        }
        onContentHeightChanged: chatView.returnToEndLater()
        onOriginYChanged: chatView.returnToEndLater()
        onMovementEnded: {
            chatView.followsEnd = chatView.isAtEnd()
            chatView.noteTopLine()
        }
        onWidthChanged: chatView.takeNewSize(false)
        onHeightChanged: chatView.takeNewSize(true)
        ScrollBar.vertical: ScrollBar {
            id: scrollBar

            // On a desktop the bar stands beside the lines while there is more to see, and only
            // then: a bar once shown fades out only seconds after it is no longer needed, and a
            // view not laid out yet (no height) would show one for nothing. A phone's shows over
            // the lines while they move.
            readonly property bool hasMore: list.height > 0 && list.visibleArea.heightRatio < 1
            readonly property bool isBeside: policy === ScrollBar.AlwaysOn

            objectName: "chatScrollBar"
            policy: !Utils.os.isMobile && hasMore ? ScrollBar.AlwaysOn : ScrollBar.AsNeeded
            visible: Utils.os.isMobile || hasMore
            onPressedChanged: {
                if (!pressed) {
                    chatView.followsEnd = chatView.isAtEnd()
                    chatView.noteTopLine()
                }
            }

            // The style fades the bar in over a quarter of a second of frames, and a flood draws
            // frames far apart: a second or two with more to see and no bar. Beside the lines it
            // shows at once (a transition from no state is chosen before the style's from any).
            transitions: Transition {
                from: ""
                to: "active"
                enabled: !Utils.os.isMobile

                PropertyAction {
                    targets: [scrollBar.contentItem, scrollBar.background]
                    property: "opacity"
                    value: 1
                }
            }
        }

        delegate: Text {
            id: line

            width: ListView.view.width - (scrollBar.isBeside ? scrollBar.width : 0)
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
                enabled: chatView._fadesIn

                NumberAnimation {
                    duration: chatView.fadeDuration
                }
            }
            HoverHandler {
                cursorShape: line.hoveredLink !== "" ? Qt.PointingHandCursor : Qt.ArrowCursor
            }
        }
    }
    Connections {
        target: chatView.Window.window
        enabled: chatView._restoresTopLine

        function onAfterAnimating() {
            chatView.restoreTopLine()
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
    // Above the lines and the scroll bar: every wheel over the chat scrolls here, so that the
    // view knows the user moved it.
    MouseArea {
        anchors.fill: parent
        acceptedButtons: Qt.NoButton
        onWheel: chatView.scrollByWheel(wheel)
    }
}
