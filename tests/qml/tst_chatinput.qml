import QtQuick 2.15
import QtTest 1.2
import ORV.DavIrazar 1.0
import "qrc:/qml/qmlFormsA/FormChat" as Chat

// The input row: its label and colour follow the chat input processor's signals, it holds at
// most 255 characters, and Return, Up and Down go through the processor (the program's own
// backend, with no chat handler: nothing is sent, the history remembers).
TestCase {
    id: testCase

    // Each test's input row holds a chat input processor: the test ends once its backend has
    // taken that in.
    property var inputs: []

    name: "ChatInput"
    when: windowShown
    visible: true
    width: 500
    height: 100

    // Starts the network thread, where the chat input processor's backend lives.
    GameSessionFrontend {
    }
    Component {
        id: inputComponent

        Chat.ChatInput {
            width: testCase.width
        }
    }
    Component {
        id: signalSpyComponent

        SignalSpy {
        }
    }
    SignalSpy {
        id: sentSpy

        signalName: "messageSended"
    }

    function makeInput() {
        var input = inputComponent.createObject(testCase)
        inputs.push(input)
        input.focusField()
        tryVerify(function () { return input.field.activeFocus })
        sentSpy.target = input.processor
        sentSpy.clear()
        return input
    }

    function cleanup() {
        while (inputs.length > 0) {
            var input = inputs.pop()
            testSupport.watchBackend(input)
            input.destroy()
        }
        verify(testSupport.waitForBackends())
    }

    function typeText(text) {
        for (var i = 0; i < text.length; ++i)
            keyClick(text.charAt(i))
    }

    function sendLine(input, text) {
        var sent = sentSpy.count
        typeText(text)
        keyClick(Qt.Key_Return)
        tryCompare(sentSpy, "count", sent + 1)
        compare(input.text, "")
    }

    function test_labelAndColour_data() {
        var whisper = String(Qt.lighter("magenta"))
        return [
                    { "tag": "say", "type": WorldChatHandler.Say, "to": "", "index": 0, "label": "Say:", "color": "white" },
                    { "tag": "party", "type": WorldChatHandler.Party, "to": "", "index": 0, "label": "Party:", "color": "lightblue" },
                    { "tag": "guild", "type": WorldChatHandler.Guild, "to": "", "index": 0, "label": "Guild:", "color": "lightgreen" },
                    { "tag": "raid", "type": WorldChatHandler.Raid, "to": "", "index": 0, "label": "Raid:", "color": "orange" },
                    { "tag": "whisper", "type": WorldChatHandler.Whisper, "to": "bob", "index": 0, "label": "Whisper Bob:", "color": whisper },
                    { "tag": "channel", "type": WorldChatHandler.Channel, "to": "Trade - City", "index": 2, "label": "[2. Trade - City]:", "color": "lightgray" },
                    { "tag": "channel not joined", "type": WorldChatHandler.Channel, "to": "Test Room", "index": 0, "label": "[Test Room]:", "color": "lightgray" }
                ]
    }

    function test_labelAndColour(data) {
        var input = makeInput()
        // Leave the default first, so that every row is a change.
        input.processor.commandSwitchChatType(WorldChatHandler.Raid, "")
        input.processor.commandSwitchChatType(WorldChatHandler.Say, "")
        typeText("half typed")
        input.processor.commandSwitchChatType(data.type, data.to)
        if (data.type === WorldChatHandler.Channel) {
            // After a channel chosen before, whose number is not this one's.
            input.processor.commandSwitchChannelIndex(5)
            input.processor.commandSwitchChannelIndex(data.index)
        }
        compare(input.label.text, data.label)
        // As the eye sees them: a computed colour keeps more precision than a shown one.
        verify(Qt.colorEqual(String(input.label.color), data.color), input.label.color)
        verify(Qt.colorEqual(String(input.textColor), data.color), input.textColor)
        compare(input.activeMsgType, data.type)
        // The switch leaves the text: the recognised command before it took itself off.
        compare(input.text, "half typed")
    }

    function test_processorSignals() {
        var input = makeInput()
        input.processor.commandSwitchChatType(WorldChatHandler.Guild, "")
        // Pasted whole: typed, its blank would reach the processor.
        input.field.text = "/w bob hi"
        // A recognised command takes itself off the line and keeps the type: what was typed
        // after it stays.
        input.processor.commandRecognized("/w bob ")
        compare(input.text, "hi")
        compare(input.activeMsgType, WorldChatHandler.Guild)
        input.processor.commandSwitchChatType(WorldChatHandler.Whisper, "bob")
        compare(input.text, "hi")
        compare(input.label.text, "Whisper Bob:")
        // One the line no longer starts with leaves it alone.
        input.processor.commandRecognized("/g ")
        compare(input.text, "hi")
        // A recalled line brings its type and target back.
        input.processor.chatHistoryLineRecovered(WorldChatHandler.Whisper, "hello", "bob")
        compare(input.text, "hello")
        compare(input.activeMsgType, WorldChatHandler.Whisper)
        compare(input.to, "Bob")
        compare(input.label.text, "Whisper Bob:")
        // The blank line past the newest keeps the type and its target.
        input.processor.chatHistoryLineRecovered(WorldChatHandler.Unknown, "", "")
        compare(input.text, "")
        compare(input.activeMsgType, WorldChatHandler.Whisper)
        compare(input.label.text, "Whisper Bob:")
        // A click on a player's name.
        typeText("draft")
        input.whisperTo("alice")
        compare(input.text, "")
        compare(input.label.text, "Whisper Alice:")
    }

    function test_lineForAChannelNotJoined() {
        var input = makeInput()
        var spy = createTemporaryObject(signalSpyComponent, testCase,
                                        { "target": input, "signalName": "channelNotJoined" })
        input.processor.commandSwitchChatType(WorldChatHandler.Channel, "Test Room")
        input.processor.commandSwitchChannelIndex(6)
        typeText("hello room")
        // The processor sent nothing: the line stays, and the input says again.
        input.processor.channelNotJoined("Test Room")
        compare(spy.count, 1)
        compare(spy.signalArguments[0][0], "Test Room")
        compare(input.text, "hello room")
        compare(input.activeMsgType, WorldChatHandler.Say)
        compare(input.label.text, "Say:")
        compare(input.channelIndex, 0)
    }

    function test_holdsAtMost255Characters() {
        var input = makeInput()
        var line = ""
        for (var i = 0; i < 256; ++i)
            line += String.fromCharCode(97 + i % 26)
        typeText(line)
        compare(input.text.length, 255)
        compare(input.text, line.slice(0, 255))
    }

    function test_sendAndRecallThroughTheProcessor() {
        var input = makeInput()
        sendLine(input, "hello")
        // Typing a whisper command switches the type as the blank is typed.
        typeText("/w bob ")
        tryCompare(input, "activeMsgType", WorldChatHandler.Whisper)
        tryCompare(input, "text", "")
        compare(input.label.text, "Whisper Bob:")
        sendLine(input, "psst")
        input.processor.commandSwitchChatType(WorldChatHandler.Say, "")

        keyClick(Qt.Key_Up)
        tryCompare(input, "text", "psst")
        compare(input.activeMsgType, WorldChatHandler.Whisper)
        compare(input.to, "Bob")
        keyClick(Qt.Key_Up)
        tryCompare(input, "text", "hello")
        compare(input.activeMsgType, WorldChatHandler.Say)
        keyClick(Qt.Key_Down)
        tryCompare(input, "text", "psst")
        keyClick(Qt.Key_Down)
        tryCompare(input, "text", "")
        compare(input.activeMsgType, WorldChatHandler.Whisper)
    }

    function test_unknownCommandIsNotSent() {
        var input = makeInput()
        // Pasted whole: typed, its blank would switch to say first.
        input.field.text = "/say hello"
        keyClick(Qt.Key_Return)
        tryCompare(sentSpy, "count", 1)
        compare(input.text, "")
        // Commands are not remembered: the history holds nothing to recall.
        keyClick(Qt.Key_Up)
        wait(100)
        compare(input.text, "")
    }
}
