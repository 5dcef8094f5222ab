import QtQuick 2.15
import QtTest 1.2
import ORV.DavIrazar 1.0
import "qrc:/qml/qmlFormsA/FormChat" as Chat

// The chat's lines: colour by message type, what a line shows of its sender and channel, server
// text shown literally, and what a click on a link does.
TestCase {
    id: testCase

    name: "ChatView"
    when: windowShown
    visible: true
    width: 500
    height: 300

    Component {
        id: viewComponent

        Chat.ChatView {
            width: testCase.width
            height: testCase.height
        }
    }
    // Rich text as a reader sees it.
    TextEdit {
        id: plain

        visible: false
        textFormat: TextEdit.RichText
    }
    SignalSpy {
        id: linkSpy

        signalName: "playerLinkActivated"
    }

    function shownText(richText) {
        plain.text = richText
        return plain.getText(0, plain.length)
    }

    // Lines come into the list once a frame.
    function lineAt(view, index) {
        tryVerify(function () { return view.count > index }, testSupport.scaledWait(5000))
        view.listView.forceLayout()
        view.listView.positionViewAtIndex(index, ListView.Contain)
        return view.listView.itemAtIndex(index)
    }

    function test_lineColour_data() {
        var whisper = String(Qt.lighter("magenta"))
        return [
                    { "tag": "unknown", "type": WorldChatHandler.Unknown, "color": "yellow" },
                    { "tag": "say", "type": WorldChatHandler.Say, "color": "white" },
                    { "tag": "channel", "type": WorldChatHandler.Channel, "color": "lightgray" },
                    { "tag": "party", "type": WorldChatHandler.Party, "color": "lightblue" },
                    { "tag": "guild", "type": WorldChatHandler.Guild, "color": "lightgreen" },
                    { "tag": "whisper", "type": WorldChatHandler.Whisper, "color": whisper },
                    { "tag": "own whisper", "type": WorldChatHandler.WhisperSelf, "color": whisper },
                    { "tag": "raid", "type": WorldChatHandler.Raid, "color": "orange" },
                    { "tag": "system", "type": WorldChatHandler.System, "color": "yellow" },
                    { "tag": "notification", "type": WorldChatHandler.Notification, "color": "red" }
                ]
    }

    function test_lineColour(data) {
        var view = createTemporaryObject(viewComponent, testCase)
        view.addMessage(data.type, "Bob", "hi", "")
        var line = lineAt(view, 0)
        verify(line !== null)
        verify(Qt.colorEqual(line.color, data.color), line.color)
        // The sender's link takes the line's colour, without underline.
        var style = /a:link \{color:([^;]*); text-decoration: none;\}/.exec(line.text)
        verify(style !== null, line.text)
        verify(Qt.colorEqual(style[1], data.color), style[1])
    }

    function test_lineText_data() {
        return [
                    { "tag": "say", "type": WorldChatHandler.Say, "name": "Bob", "text": "hello", "channel": "", "shown": "[Bob] hello" },
                    { "tag": "no sender", "type": WorldChatHandler.System, "name": "", "text": "Welcome", "channel": "", "shown": "Welcome" },
                    { "tag": "own whisper", "type": WorldChatHandler.WhisperSelf, "name": "Bob", "text": "hi", "channel": "", "shown": "To [Bob] hi" },
                    { "tag": "channel line", "type": WorldChatHandler.Channel, "name": "Bob", "text": "wts", "channel": "2. Trade", "shown": "[2. Trade] [Bob] wts" },
                    { "tag": "name with markup", "type": WorldChatHandler.Say, "name": "<b>x</b>", "text": "hi", "channel": "", "shown": "[<b>x</b>] hi" },
                    { "tag": "channel label with markup", "type": WorldChatHandler.Channel, "name": "", "text": "t", "channel": "1. <i>c</i>&amp;", "shown": "[1. <i>c</i>&amp;] t" },
                    { "tag": "name with quote", "type": WorldChatHandler.Say, "name": "a\"><img src=x>", "text": "hi", "channel": "", "shown": "[a\"><img src=x>] hi" },
                    // The handlers escape the body and mark it up; it stays rich text.
                    { "tag": "body", "type": WorldChatHandler.Say, "name": "Bob", "text": "a &lt; b <font color=\"#ffff0000\">red</font>", "channel": "", "shown": "[Bob] a < b red" }
                ]
    }

    function test_lineText(data) {
        var view = createTemporaryObject(viewComponent, testCase)
        view.addMessage(data.type, data.name, data.text, data.channel)
        var line = lineAt(view, 0)
        compare(shownText(line.text), data.shown)
    }

    function test_playerLinkNamesTheSender() {
        var view = createTemporaryObject(viewComponent, testCase)
        linkSpy.target = view
        linkSpy.clear()
        view.addMessage(WorldChatHandler.Say, "<b>x</b>", "hi", "")
        var line = lineAt(view, 0)
        // The address the line carries, as the text engine hands it over on a click.
        var href = /href="([^"]*)"/.exec(line.text)[1]
        plain.text = href
        line.linkActivated(plain.getText(0, plain.length))
        compare(linkSpy.count, 1)
        compare(linkSpy.signalArguments[0][0], "<b>x</b>")
    }

    function test_otherLinksDoNothing_data() {
        return [
                    { "tag": "web", "link": "https://example.org/" },
                    { "tag": "file", "link": "file:///etc/passwd" },
                    { "tag": "item", "link": "item:1:0" },
                    { "tag": "player without name", "link": "player:" },
                    { "tag": "not before the colon", "link": "xplayer:Bob" }
                ]
    }

    function test_otherLinksDoNothing(data) {
        var view = createTemporaryObject(viewComponent, testCase)
        linkSpy.target = view
        linkSpy.clear()
        testSupport.clearOpenedUrls()
        view.addMessage(WorldChatHandler.Say, "", "<a href=\"" + data.link + "\">x</a>", "")
        lineAt(view, 0).linkActivated(data.link)
        compare(linkSpy.count, 0)
        compare(testSupport.openedUrls(), [])
    }

    function test_viewFollowsTheEndOnlyWhileAtIt() {
        var view = createTemporaryObject(viewComponent, testCase)
        var list = view.listView
        for (var i = 0; i < 100; ++i)
            view.addMessage(WorldChatHandler.Say, "Bob", "line " + i, "")
        tryVerify(function () { return view.isAtEnd() && list.contentY > 0 },
                  testSupport.scaledWait(5000))
        // Scrolled up with the wheel, far past the lines built beyond the view, new lines leave
        // the view where it is.
        mouseWheel(view, view.width / 2, view.height / 2, 0, 100 * 120)
        verify(!view.followsEnd)
        var top = list.contentY
        // A line that wraps to rows the list cannot reckon with before it builds it.
        view.addMessage(WorldChatHandler.Say, "Bob", "while away ".repeat(40), "")
        tryCompare(view, "count", 101, testSupport.scaledWait(5000))
        wait(50)
        compare(list.contentY, top)
        // Back at the end, the view follows again.
        mouseWheel(view, view.width / 2, view.height / 2, 0, -100 * 120)
        verify(view.followsEnd)
        view.addMessage(WorldChatHandler.Say, "Bob", "back", "")
        tryVerify(function () { return view.isAtEnd() && list.itemAtIndex(view.count - 1) !== null },
                  testSupport.scaledWait(5000))
        // A keyboard that opens or closes brings the end back into sight.
        mouseWheel(view, view.width / 2, view.height / 2, 0, 3 * 120)
        verify(!view.followsEnd)
        view.height = 200
        tryVerify(function () { return view.isAtEnd() && list.itemAtIndex(view.count - 1) !== null },
                  testSupport.scaledWait(5000))
    }

    function test_lineAddedLastIsTheLastShown() {
        var view = createTemporaryObject(viewComponent, testCase)
        view.addMessage(WorldChatHandler.System, "", "first", "")
        view.addMessage(WorldChatHandler.System, "", "second", "")
        tryCompare(view, "count", 2, testSupport.scaledWait(5000))
        compare(shownText(lineAt(view, 0).text), "first")
        compare(shownText(lineAt(view, 1).text), "second")
        tryCompare(lineAt(view, 1), "opacity", 1, testSupport.scaledWait(5000))
    }
}
