import QtQuick 2.15
import QtTest 1.2
import ORV.DavIrazar 1.0
import "qrc:/qml/qmlFormsA/FormChat" as Chat
import "qrc:/qml/qmlFormsA/FormChat/ChatText.js" as ChatText

// The input row: its line, label and colour follow the chat input processor's answers, it holds
// at most 255 characters, and Return, Up and Down go through the processor (the program's own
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
        tryVerify(function () { return input.field.activeFocus }, testSupport.scaledWait(5000))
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

    // An answer of the processor, as its backend gives one: on the line being typed unless
    // another is named, the part taken gives way to the part put, and the type switches unless
    // it is Unknown; given after the person's choices so far unless their count is named.
    // Numbered past the backend's own, which has none to give in these tests.
    property int answers: 1000
    function answer(input, msgType, to, channelIndex, taken, put, line, choices) {
        input.processor.inputAnswered(++answers, line === undefined ? input.processor.linesSent : line,
                                      taken || "", put || "", msgType, to || "",
                                      channelIndex === undefined ? -1 : channelIndex,
                                      choices === undefined ? input.processor.choicesMade : choices)
    }

    function typeText(text) {
        for (var i = 0; i < text.length; ++i)
            keyClick(text.charAt(i))
    }

    function sendLine(input, text) {
        var sent = sentSpy.count
        typeText(text)
        keyClick(Qt.Key_Return)
        tryCompare(sentSpy, "count", sent + 1, testSupport.scaledWait(5000))
        compare(input.text, "")
    }

    function test_labelAndColour_data() {
        var whisper = String(Qt.lighter("magenta"))
        return [
                    { "tag": "say", "type": WorldChatHandler.Say, "to": "", "index": 0, "label": "Say:", "color": "white" },
                    { "tag": "party", "type": WorldChatHandler.Party, "to": "", "index": 0, "label": "Party:", "color": "lightblue" },
                    { "tag": "guild", "type": WorldChatHandler.Guild, "to": "", "index": 0, "label": "Guild:", "color": "lightgreen" },
                    { "tag": "raid", "type": WorldChatHandler.Raid, "to": "", "index": 0, "label": "Raid:", "color": "orange" },
                    { "tag": "whisper", "type": WorldChatHandler.Whisper, "to": "Bob", "index": 0, "label": "Whisper Bob:", "color": whisper },
                    { "tag": "channel", "type": WorldChatHandler.Channel, "to": "Trade - City", "index": 2, "label": "[2. Trade - City]:", "color": "lightgray" },
                    { "tag": "channel not joined", "type": WorldChatHandler.Channel, "to": "Test Room", "index": 0, "label": "[Test Room]:", "color": "lightgray" }
                ]
    }

    function test_labelAndColour(data) {
        var input = makeInput()
        // Leave the default first, so that every row is a change.
        answer(input, WorldChatHandler.Raid)
        answer(input, WorldChatHandler.Say)
        typeText("half typed")
        if (data.type === WorldChatHandler.Channel) {
            // After a channel chosen before, whose number is not this one's.
            answer(input, WorldChatHandler.Channel, "Other", 5)
        }
        answer(input, data.type, data.to, data.type === WorldChatHandler.Channel ? data.index : -1)
        compare(input.label.text, data.label)
        // As the eye sees them: a computed colour keeps more precision than a shown one.
        verify(Qt.colorEqual(String(input.label.color), data.color), input.label.color)
        verify(Qt.colorEqual(String(input.textColor), data.color), input.textColor)
        compare(input.activeMsgType, data.type)
        // The switch leaves the text: the recognised command before it took itself off.
        compare(input.text, "half typed")
    }

    function test_answers() {
        var input = makeInput()
        sendLine(input, "first")
        answer(input, WorldChatHandler.Guild)
        // Pasted whole: the processor knows the command at its blank, as typed keys have it. A
        // recognised command takes itself off the line and switches the type: what was typed
        // after it stays.
        input.field.text = "/w bob hi"
        tryCompare(input, "text", "hi", testSupport.scaledWait(5000))
        compare(input.activeMsgType, WorldChatHandler.Whisper)
        compare(input.label.text, "Whisper Bob:")
        // One the line no longer starts with leaves it alone.
        answer(input, WorldChatHandler.Guild, "", -1, "/g ")
        compare(input.text, "hi")
        compare(input.activeMsgType, WorldChatHandler.Guild)
        // One on a line sent since switches the type only.
        answer(input, WorldChatHandler.Whisper, "Bob", -1, "", "lost", input.processor.linesSent - 1)
        compare(input.text, "hi")
        compare(input.label.text, "Whisper Bob:")
        // A recalled line takes the place of the line, and brings its type and target back.
        answer(input, WorldChatHandler.Whisper, "Alice", -1, "hi", "hello")
        compare(input.text, "hello")
        compare(input.activeMsgType, WorldChatHandler.Whisper)
        compare(input.to, "Alice")
        compare(input.label.text, "Whisper Alice:")
        // The blank line past the newest keeps the type and its target.
        answer(input, WorldChatHandler.Unknown, "", -1, "hello", "")
        compare(input.text, "")
        compare(input.activeMsgType, WorldChatHandler.Whisper)
        compare(input.label.text, "Whisper Alice:")
        // A click on a player's name.
        typeText("draft")
        var choices = input.processor.choicesMade
        input.whisperTo("bob")
        compare(input.text, "")
        compare(input.label.text, "Whisper Bob:")
        // It wins over an answer to what was typed before it.
        answer(input, WorldChatHandler.Party, "", -1, "", "", undefined, choices)
        compare(input.label.text, "Whisper Bob:")
        // Lines given back go after what the input holds, each on a line of its own, whatever is
        // typed meanwhile: the line being typed stays what it is.
        typeText("now")
        answer(input, WorldChatHandler.Unknown, "", -1, "", "/9 a", -1)
        typeText(" on")
        answer(input, WorldChatHandler.Unknown, "", -1, "", "/8 b" + ChatText.lineEnd + "/7 c", -1)
        compare(input.text, ["now on", "/9 a", "/8 b", "/7 c"].join(ChatText.lineEnd))
        compare(input.field.cursorPosition, "now on".length)
        // Into the line being typed when that is empty, the cursor after them.
        input.field.text = ""
        answer(input, WorldChatHandler.Unknown, "", -1, "", "/6 d", -1)
        compare(input.text, "/6 d")
        compare(input.field.cursorPosition, 4)
    }

    function test_lineForAChannelNotJoined() {
        var input = makeInput()
        var spy = createTemporaryObject(signalSpyComponent, testCase,
                                        { "target": input, "signalName": "channelNotJoined" })
        // The processor has no channels: none is joined.
        answer(input, WorldChatHandler.Channel, "Test Room", 6)
        typeText("hello room")
        keyClick(Qt.Key_Return)
        // Nothing went: the line comes back, and the input says again.
        tryCompare(spy, "count", 1, testSupport.scaledWait(5000))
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

    // The person's edits around the marks that keep a text's lines apart, and the length of a
    // line: a change that touches a mark takes it whole, and no line grows past a message's
    // length, however the text comes.
    function test_edits_data() {
        var full = ""
        for (var i = 0; i < 255; ++i)
            full += String.fromCharCode(97 + i % 26)
        var e = ChatText.lineEnd
        return [
                    { "tag": "backspace after a line end", "text": "ab\ncd", "at": [4, 4],
                        "key": Qt.Key_Backspace, "expected": "abcd", "cursor": 2 },
                    { "tag": "delete before a line end", "text": "ab\r\ncd", "at": [2, 2],
                        "key": Qt.Key_Delete, "expected": "abcd", "cursor": 2 },
                    { "tag": "a selection over half a line end", "text": "ab\ncd", "at": [1, 3],
                        "key": Qt.Key_Backspace, "expected": "acd", "cursor": 1 },
                    { "tag": "a key between a line end's sign and its break", "text": "ab\ncd",
                        "at": [3, 3], "typed": "x", "expected": "ab" + e + "xcd", "cursor": 5 },
                    { "tag": "a key on a full line", "text": full + "\nz", "at": [100, 100],
                        "typed": "y", "expected": full + e + "z", "cursor": 100 },
                    { "tag": "a key on the line after a full one", "text": full + "\nz",
                        "at": [258, 258], "typed": "y", "expected": full + e + "zy", "cursor": 259 },
                    { "tag": "text put in, cut to its line's room", "text": full.slice(0, 250),
                        "at": [250, 250], "inserted": "123456789\nshort\tone",
                        "expected": full.slice(0, 250) + "12345" + e + "short one", "cursor": 266 },
                    { "tag": "a line given back longer than a message stays whole",
                        "given": full + " more", "at": [260, 260], "typed": "y",
                        "expected": full + " more", "cursor": 260 }
                ]
    }

    function test_edits(data) {
        var input = makeInput()
        if (data.given)
            answer(input, WorldChatHandler.Unknown, "", -1, "", data.given, -1)
        else
            input.field.text = data.text
        input.field.select(data.at[0], data.at[1])
        if (data.key)
            keyClick(data.key)
        else if (data.typed)
            typeText(data.typed)
        else
            input.field.insert(data.at[0], data.inserted)
        compare(input.text, data.expected)
        compare(input.field.cursorPosition, data.cursor)
    }

    function test_sendAndRecallThroughTheProcessor() {
        var input = makeInput()
        sendLine(input, "hello")
        // Typing a whisper command switches the type as the blank is typed.
        typeText("/w bob ")
        tryCompare(input, "activeMsgType", WorldChatHandler.Whisper, testSupport.scaledWait(5000))
        tryCompare(input, "text", "", testSupport.scaledWait(5000))
        compare(input.label.text, "Whisper Bob:")
        sendLine(input, "psst")
        typeText("/s ")
        tryCompare(input, "activeMsgType", WorldChatHandler.Say, testSupport.scaledWait(5000))
        compare(input.text, "")

        keyClick(Qt.Key_Up)
        tryCompare(input, "text", "psst", testSupport.scaledWait(5000))
        compare(input.activeMsgType, WorldChatHandler.Whisper)
        compare(input.to, "Bob")
        keyClick(Qt.Key_Up)
        tryCompare(input, "text", "hello", testSupport.scaledWait(5000))
        compare(input.activeMsgType, WorldChatHandler.Say)
        keyClick(Qt.Key_Down)
        tryCompare(input, "text", "psst", testSupport.scaledWait(5000))
        keyClick(Qt.Key_Down)
        tryCompare(input, "text", "", testSupport.scaledWait(5000))
        compare(input.activeMsgType, WorldChatHandler.Whisper)
    }

    function test_unknownCommandIsNotSent() {
        var input = makeInput()
        var spy = createTemporaryObject(signalSpyComponent, testCase,
                                        { "target": input, "signalName": "commandUnknown" })
        // Pasted whole: no command starts it, at a blank or at its end.
        input.field.text = "/shout hello"
        keyClick(Qt.Key_Return)
        tryCompare(sentSpy, "count", 1, testSupport.scaledWait(5000))
        // The line comes back as it was typed, and the input names the command.
        tryCompare(spy, "count", 1, testSupport.scaledWait(5000))
        compare(spy.signalArguments[0][0], "/shout")
        compare(input.text, "/shout hello")
        // Commands are not remembered: the history holds nothing to recall.
        input.field.text = ""
        keyClick(Qt.Key_Up)
        wait(100)
        compare(input.text, "")
    }
}
