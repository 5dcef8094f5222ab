import QtQuick 2.15
import QtQuick.Controls 1.4
import QtQuick.Controls.Styles 1.4
import QtQuick.Controls.Material 2.15
import QtGraphicalEffects 1.0
import ORV.DavIrazar 1.0
import Design 1.0
import Utils 1.0
import "../.." as Root
import "../../My" as My
import "ChatText.js" as ChatText

// The input row: the active chat type and its target as a label, the line being typed, and the
// chat input processor that sends it, runs its slash commands and recalls sent lines.
Item {
    id: input

    property var chatHandler: null
    property var channelsHandler: null
    // The stay's in-game handler: lines ended before the world has let the character in wait.
    property var ingameHandler: null
    property color textColor: "white"
    property int activeMsgType: WorldChatHandler.Say
    // The whisper target or the channel name of the active type.
    property string to: ""
    readonly property string text: field ? field.text : ""
    property int channelIndex: 0
    // The row is part of the chat form, whose texts the catalogue keys under its name.
    property string actionText: qsTranslate("FormChat", "Say")
    property string labelTo: ""
    readonly property alias label: label
    readonly property Item field: fieldLoader.item
    readonly property alias processor: processor
    // The field's text as the input last took it: what the person changes next is read against
    // it.
    property string _accepted: ""
    // The input itself is putting text in the field: nothing to clean.
    property bool _putting: false

    // A line was not sent: the channel it was for is not joined.
    signal channelNotJoined(string channelName)
    // A line was not sent: it starts with "/" and is no command.
    signal commandUnknown(string command)
    // Return or the send button handed the text to the processor.
    signal sent
    // Lines go elsewhere now: the type or the target switched.
    signal redirected
    // How far the world has let the character in (a ChatProcessorFrontend.WorldEntry value),
    // each time that changes, and again for each line given back since it has not.
    signal worldEntryReported(int entry)
    // Lines ended here were dropped unsent: the stay they were for ended before they could go.
    signal linesNotSent(int lines)
    // A paste was refused whole: the input would have held more than ChatText.maxInputLength.
    signal pasteTooLong

    // Without msg, the text stays as it is.
    function setChatLine(msgType, msg, to) {
        if (msg !== undefined)
            putText(msg, msg.length)
        // A history line without a target keeps the current one.
        if (to)
            input.to = ChatText.upperFirst(to)
        if (msgType !== undefined && msgType !== WorldChatHandler.Unknown)
            input.activeMsgType = msgType
    }

    // The line goes as it stands, whenever its processor gets to it: keys typed after Return
    // start the next line at once. A line that cannot go comes back. A pasted text of several
    // lines goes line by line, each with its own commands, as if typed with Return after each.
    function send() {
        var lines = ChatText.linesOf(field ? field.text : "")
        for (var i = 0; i < lines.length; ++i) {
            putText(lines[i], lines[i].length)
            processor.sendLater()
        }
        putText("", 0)
        sent()
    }

    // The input's own change of the field: the processor hears of its line being typed.
    function putText(text, cursor) {
        if (field) {
            _putting = true
            field.text = text
            field.cursorPosition = cursor
            _putting = false
        }
        acceptText(text)
    }

    function acceptText(text) {
        _accepted = text
        processor.inputString = ChatText.firstLine(text)
    }

    // The person's change (keys, a paste): the field keeps a text's lines apart with a mark of
    // its own, takes no control character and no line longer than a message, and refuses a paste
    // past what it holds whole, with a word why.
    function cleanField() {
        if (!field || _putting || field.text === _accepted)
            return
        var change = ChatText.edited(_accepted, field.text, field.cursorPosition)
        if (change.tooLong) {
            putText(_accepted, Math.min(change.cursor, _accepted.length))
            pasteTooLong()
        } else if (change.text !== field.text || change.cursor !== field.cursorPosition) {
            putText(change.text, change.cursor)
        } else {
            acceptText(change.text)
        }
    }

    // What the processor made of a line: on the line still being typed, the part it took (a
    // command, or the whole line for one recalled) gives way to what it puts there, and keys
    // typed since stay after it; lines given back (line -1) go after what the field holds, or
    // into its line being typed when that is empty. The type and target switch whatever the
    // line, unless the person chose others after what the processor answers (choices counts
    // those it knew of).
    function takeAnswer(line, taken, put, msgType, to, channelIndex, choices) {
        if (field && line === -1) {
            var before = field.text
            var at = field.cursorPosition
            putText(ChatText.withLinesGivenBack(before, put),
                    ChatText.firstLine(before).length === 0 ? at + put.length : at)
        } else if (field && line === processor.linesSent && field.text.startsWith(taken)) {
            var cursor = field.cursorPosition
            putText(put + field.text.slice(taken.length),
                    cursor >= taken.length ? cursor - taken.length + put.length : put.length)
        }
        if (choices !== processor.choicesMade)
            return
        if (msgType !== WorldChatHandler.Unknown) {
            input.activeMsgType = msgType
            input.to = to
            redirected()
        }
        if (channelIndex >= 0)
            input.channelIndex = channelIndex
    }

    // The command a line starts with, as the person typed it.
    function commandOf(line) {
        var blank = line.indexOf(" ")
        return blank < 0 ? line : line.slice(0, blank)
    }

    function focusField() {
        if (field)
            field.forceActiveFocus()
    }

    // A zone's channel by its short name, as the chat's lines name it: the zone's name would
    // leave a narrow window's row little room to type.
    function channelName(name) {
        return channelsHandler ? channelsHandler.displayName(name) : name
    }

    // The text after a click on a player's name: a whisper to that player, whatever a command
    // typed before the click has still to switch.
    function whisperTo(name) {
        processor.noteChoice()
        setChatLine(WorldChatHandler.Whisper, "", name)
        redirected()
    }

    // The server has taken the channel at this position off the list: those after it move up a
    // place, and a line for the channel itself would only be refused. What is typed stays.
    function channelLeft(position) {
        if (input.activeMsgType !== WorldChatHandler.Channel || input.channelIndex < 1)
            return
        if (position === input.channelIndex) {
            input.activeMsgType = WorldChatHandler.Say
            input.to = ""
            input.channelIndex = 0
        } else if (position < input.channelIndex) {
            input.channelIndex = input.channelIndex - 1
        }
    }

    height: fieldLoader.height

    ChatProcessorFrontend {
        id: processor

        chatHandler: input.chatHandler
        channelsHandler: input.channelsHandler
        ingameHandler: input.ingameHandler
        // inputString is only the line being typed, as the input has taken it (acceptText): the
        // lines after it are taken whole on Return.
        activeMsgType: input.activeMsgType
        to: input.to
    }
    Connections {
        target: input.field

        function onTextChanged() {
            input.cleanField()
        }
    }
    Connections {
        target: processor

        function onAnswerTaken(line, taken, put, msgType, to, channelIndex, choices) {
            input.takeAnswer(line, taken, put, msgType, to, channelIndex, choices)
        }
        function onLinesNotSent(lines) {
            input.linesNotSent(lines)
        }
        function onChannelNotJoined(channelName) {
            input.channelNotJoined(channelName)
        }
        function onCommandUnknown(line) {
            input.commandUnknown(input.commandOf(line))
        }
        function onWorldEntryReported(entry) {
            input.worldEntryReported(entry)
        }
    }

    Rectangle {
        id: frame

        anchors {
            left: parent.left
            right: sendButton.visible ? sendButton.left : parent.right
            rightMargin: sendButton.visible ? 5 * dp : 0
            top: parent.top
            bottom: parent.bottom
        }
        color: Design.color.shadowOnGray
        radius: 2 * dp
        border {
            width: 1 * dp
            color: input.textColor
        }
        layer.enabled: true
        layer.effect: DropShadow {
            horizontalOffset: 2 * dp
            verticalOffset: -2 * dp
            radius: 8 * dp
            samples: 2 * radius + 1
            color: Design.color.shadowOnGray
        }
    }
    Text {
        id: label

        anchors {
            left: frame.left
            leftMargin: 5 * dp
            verticalCenter: frame.verticalCenter
        }
        // A long channel name or whisper target takes at most half the row, cut in its middle
        // (its number and the colon stay): the rest is for the line being typed.
        width: Math.min(implicitWidth, frame.width / 2)
        elide: Text.ElideMiddle
        textFormat: Text.PlainText
        text: input.actionText + input.labelTo + ":"
        color: input.textColor
        font {
            family: "Roboto"
            bold: true
            pointSize: (Utils.os.isDesktop ? 11 : 9) * sp
        }
    }
    Root.PlatformDepended {
        id: fieldLoader

        anchors {
            left: label.right
            leftMargin: 2 * dp
            right: frame.right
            rightMargin: 2 * dp
        }
        desktop: Component {
            My.TextField {
                objectName: "chatInputField"
                height: 28 * dp
                // Lines are held to a message's length each (cleanField); one more than the input
                // holds in all tells a paste it cut from one that fits.
                maximumLength: ChatText.maxInputLength + 1
                font.pointSize: 11 * sp
                style: TextFieldStyle {
                    textColor: input.textColor
                    background: Item {
                    }
                }
                Keys.onReturnPressed: input.send()
                Keys.onEnterPressed: input.send()
                Keys.onUpPressed: processor.previousChatHistoryLineLater()
                Keys.onDownPressed: processor.nextChatHistoryLineLater()
            }
        }
        mobile: Component {
            My.LabsTextField {
                objectName: "chatInputField"
                maximumLength: ChatText.maxInputLength + 1
                font.pointSize: 9 * sp
                color: input.textColor
                topPadding: 5 * dp
                bottomPadding: 5 * dp
                Material.accent: "white"
                background: Item {
                }
                Keys.onReturnPressed: input.send()
                Keys.onEnterPressed: input.send()
                Keys.onUpPressed: processor.previousChatHistoryLineLater()
                Keys.onDownPressed: processor.nextChatHistoryLineLater()
            }
        }
    }
    Root.ButtonImage {
        id: sendButton

        anchors {
            right: parent.right
            top: parent.top
            bottom: parent.bottom
        }
        width: height
        visible: Utils.os.isMobile
        img.source: qrc + "assets/img/android_icons/ic_send_white_24px.svg"
        layer.enabled: visible
        layer.effect: DropShadow {
            horizontalOffset: 2 * dp
            verticalOffset: -2 * dp
            radius: 8 * dp
            samples: 2 * radius + 1
            color: Design.color.shadowOnGray
        }
        onClicked: input.send()
    }

    states: [
        State {
            name: "party"
            when: input.activeMsgType === WorldChatHandler.Party
            PropertyChanges {
                target: input
                textColor: ChatText.colorFor(WorldChatHandler.Party)
                actionText: qsTranslate("FormChat", "Party")
            }
        },
        State {
            name: "guild"
            when: input.activeMsgType === WorldChatHandler.Guild
            PropertyChanges {
                target: input
                textColor: ChatText.colorFor(WorldChatHandler.Guild)
                actionText: qsTranslate("FormChat", "Guild")
            }
        },
        State {
            name: "raid"
            when: input.activeMsgType === WorldChatHandler.Raid
            PropertyChanges {
                target: input
                textColor: ChatText.colorFor(WorldChatHandler.Raid)
                actionText: qsTranslate("FormChat", "Raid")
            }
        },
        State {
            name: "whisper"
            when: input.activeMsgType === WorldChatHandler.Whisper
            PropertyChanges {
                target: input
                textColor: ChatText.colorFor(WorldChatHandler.Whisper)
                actionText: qsTranslate("FormChat", "Whisper ")
                labelTo: input.to
            }
        },
        State {
            name: "channel"
            when: input.activeMsgType === WorldChatHandler.Channel
            PropertyChanges {
                target: input
                textColor: ChatText.colorFor(WorldChatHandler.Channel)
                actionText: ""
                // A recalled line's channel that is no longer joined has no number.
                labelTo: "[" + (input.channelIndex > 0 ? input.channelIndex + ". " : "")
                         + input.channelName(input.to) + "]"
            }
        }
    ]
}
