import QtQuick 2.15
import QtTest 1.2
import ORV.DavIrazar 1.0
import "qrc:/qml/qmlFormsA" as Forms

// The chat form as the window builds it, with a game session of its own: what each handler's
// signal shows, the header's character, the About cards and the keys, and the layout on a
// desktop. The handlers' signals are emitted on the form's notifiers, as a running world
// session's handlers make them do.
TestCase {
    id: testCase

    name: "FormChat"
    when: windowShown
    visible: true
    width: Math.round(550 * dp)
    height: Math.round(350 * dp)

    GameSessionFrontend {
        id: session

        realmsession: RealmSessionFrontend {
        }
        worldsession: WorldSessionFrontend {
        }
    }
    Loader {
        id: host

        width: testCase.width
        height: testCase.height
        focus: true
    }
    Component {
        id: chatComponent

        Forms.FormChat {
            gamesession: session
            myLoader: host
        }
    }
    // Rich text as a reader sees it.
    TextEdit {
        id: plain

        visible: false
        textFormat: TextEdit.RichText
    }
    SignalSpy {
        id: previousSpy

        signalName: "previousForm"
    }

    function openForm() {
        host.sourceComponent = chatComponent
        var form = host.item
        tryCompare(form, "_stateFinished", "loaded", testSupport.scaledWait(5000))
        // The cards are built in the background once the form shows.
        tryVerify(function () { return form.about.panel !== null }, testSupport.scaledWait(5000))
        previousSpy.target = form
        previousSpy.clear()
        return form
    }

    // The form holds frontends (the chat input processor, the web service's): the test ends
    // once their backends have taken in that the form is gone.
    function cleanup() {
        testSupport.watchBackend(host.item)
        host.sourceComponent = undefined
        verify(testSupport.waitForBackends())
    }

    // Lines come into the list once a frame.
    function shownLine(form, index) {
        tryVerify(function () { return form.chatView.count > index }, testSupport.scaledWait(5000))
        var list = form.chatView.listView
        list.forceLayout()
        list.positionViewAtIndex(index, ListView.Contain)
        var line = list.itemAtIndex(index)
        plain.text = line.text
        return { "text": plain.getText(0, plain.length), "color": String(line.color) }
    }

    function test_handlersSignals_data() {
        return [
                    { "tag": "chat line", "emit": function (f) { f.chatNotifier.messagePosted(WorldChatHandler.Guild, "Bob", "hi") }, "shown": "[Bob] hi", "color": "lightgreen" },
                    { "tag": "whisper to nobody", "emit": function (f) { f.chatNotifier.whipserPlayerNotFound("<b>x</b>") }, "shown": "Player '<b>x</b>' doesn't exist", "color": "yellow" },
                    { "tag": "channel line", "emit": function (f) { f.channelsNotifier.messagePosted(WorldChatHandler.Channel, "Bob", "wts", "2. <i>Trade</i>") }, "shown": "[2. <i>Trade</i>] [Bob] wts", "color": "lightgray" },
                    { "tag": "joined", "emit": function (f) { f.channelsNotifier.joinedChannel("1. <i>c</i>") }, "shown": "Joined Channel: [1. <i>c</i>]", "color": "lightgray" },
                    { "tag": "changed", "emit": function (f) { f.channelsNotifier.changedChannel("1. <b>General</b> - Durotar") }, "shown": "Changed Channel: [1. <b>General</b> - Durotar]", "color": "lightgray" },
                    { "tag": "left", "emit": function (f) { f.channelsNotifier.leftChannel("2. <u>B</u>") }, "shown": "Left Channel: [2. <u>B</u>]", "color": "lightgray" },
                    { "tag": "already on", "emit": function (f) { f.channelsNotifier.alreadyOnChannel("<i>Trade</i> & co") }, "shown": "You already on Channel: [<i>Trade</i> & co]", "color": "lightgray" },
                    { "tag": "not on", "emit": function (f) { f.channelsNotifier.notOnChannel() }, "shown": "Join to Channel first", "color": "lightgray" },
                    { "tag": "notification", "emit": function (f) { f.chatNotifier.messagePosted(WorldChatHandler.Notification, "", "&lt;b&gt;Restart&lt;/b&gt; soon") }, "shown": "<b>Restart</b> soon", "color": "red" }
                ]
    }

    function test_handlersSignals(data) {
        var form = openForm()
        data.emit(form)
        tryCompare(form.chatView, "count", 1, testSupport.scaledWait(5000))
        var line = shownLine(form, 0)
        compare(line.text, data.shown)
        verify(Qt.colorEqual(line.color, data.color), line.color)
    }

    // The input row set to a channel (its number, 0 for one not joined) or to a whisper, as the
    // processor's answers to commands and recalled lines set it, when the server takes a channel
    // off the list.
    function test_leftChannelAndTheInput_data() {
        var channel = WorldChatHandler.Channel
        return [
                    { "tag": "its own channel", "type": channel, "to": "Test Room", "index": 6, "left": "6. Test Room", "label": "Say:", "msgType": WorldChatHandler.Say, "sentTo": "" },
                    { "tag": "a channel before it", "type": channel, "to": "Test Room", "index": 6, "left": "1. General - Elwynn Forest", "label": "[5. Test Room]:", "msgType": channel, "sentTo": "Test Room" },
                    { "tag": "a channel after it", "type": channel, "to": "Trade - Elwynn Forest", "index": 2, "left": "6. Test Room", "label": "[2. Trade - Elwynn Forest]:", "msgType": channel, "sentTo": "Trade - Elwynn Forest" },
                    { "tag": "a channel not joined", "type": channel, "to": "Test Room", "index": 0, "left": "1. General - Elwynn Forest", "label": "[Test Room]:", "msgType": channel, "sentTo": "Test Room" },
                    { "tag": "a whisper after channel 1", "type": WorldChatHandler.Whisper, "to": "Bob", "index": 1, "left": "1. General - Elwynn Forest", "label": "Whisper Bob:", "msgType": WorldChatHandler.Whisper, "sentTo": "Bob" }
                ]
    }

    function test_leftChannelAndTheInput(data) {
        var form = openForm()
        var input = form.chatInput
        // As the processor answers a command (numbered past its own answers, of which it has
        // none here).
        input.processor.inputAnswered(1000, input.processor.linesSent, "", "", data.type, data.to,
                                      data.index, input.processor.choicesMade)
        input.field.text = "half typed"
        form.channelsNotifier.leftChannel(data.left)
        compare(input.label.text, data.label)
        compare(input.activeMsgType, data.msgType)
        compare(input.to, data.sentTo)
        // What the user has typed meanwhile stays.
        compare(input.text, "half typed")
        tryCompare(form.chatView, "count", 1, testSupport.scaledWait(5000))
    }

    function test_playerLinkStartsAWhisper() {
        var form = openForm()
        form.chatNotifier.messagePosted(WorldChatHandler.Say, "bob", "hi")
        form.chatInput.field.text = "half typed"
        tryCompare(form.chatView, "count", 1, testSupport.scaledWait(5000))
        form.chatView.listView.forceLayout()
        form.chatView.listView.itemAtIndex(0).linkActivated("player:bob")
        compare(form.chatInput.text, "")
        compare(form.chatInput.activeMsgType, WorldChatHandler.Whisper)
        compare(form.chatInput.label.text, "Whisper Bob:")
        verify(form.chatInput.field.activeFocus)
    }

    function test_headerFollowsTheWorldSessionsCharacter() {
        var form = openForm()
        tryCompare(form.header, "y", 0, testSupport.scaledWait(5000))
        compare(form.header.playerName, "Testname")
        testSupport.setWorldSessionPlayer(session.worldsession, "Grunt", 70, 2, 7, 0)
        compare(form.header.playerName, "Grunt")
        compare(form.header.playerLevel, "70")
        compare(form.header.iconRace, "races_orc-male.png")
        compare(form.header.iconClass, "classes_shaman.png")
        compare(findChild(form.header, "chatPlayerName").text, "Grunt")
    }

    function test_appearance() {
        var form = openForm()
        // The input field has the keys, the header shows, the cards are prepared.
        verify(form.chatInput.field.activeFocus)
        verify(form.header.visible)
        verify(form.header.aboutButton.visible)
        verify(form.about.panel !== null)
        // Without an on-screen keyboard the chat reaches the form's bottom.
        var input = form.chatInput
        compare(input.mapToItem(form, 0, input.height).y, form.height - 5 * dp)
        verify(form.chatView.height > form.height / 2)
    }

    function test_keys() {
        var form = openForm()
        mouseClick(form.header.aboutButton)
        verify(form.about.isOpen)
        // Escape closes the cards first and stays in the chat.
        keyClick(Qt.Key_Escape)
        verify(!form.about.isOpen)
        compare(previousSpy.count, 0)
        keyClick(Qt.Key_Escape)
        compare(previousSpy.count, 1)
    }

    function test_backButtonLeaves() {
        var form = openForm()
        tryCompare(form.header, "y", 0, testSupport.scaledWait(5000))
        mouseClick(form.header.backButton)
        compare(previousSpy.count, 1)
    }

    // A flood keeps the newest 10,000 lines, the newest in view; lines that come faster than
    // frames push the oldest out before the next frame as well.
    function test_floodKeepsTheNewestLines() {
        var form = openForm()
        var view = form.chatView
        for (var i = 0; i < 20000; ++i) {
            form.chatNotifier.messagePosted(WorldChatHandler.Say, "Bob", "line " + i)
            if (view.count > 10500)
                fail("line " + i + ": " + view.count + " lines kept")
        }
        tryCompare(view, "count", 10000, testSupport.scaledWait(5000))
        tryVerify(function () {
            return view.isAtEnd() && view.listView.itemAtIndex(view.count - 1) !== null
        }, testSupport.scaledWait(5000))
        compare(shownLine(form, 9999).text, "[Bob] line 19999")
        compare(shownLine(form, 0).text, "[Bob] line 10000")
    }
}
