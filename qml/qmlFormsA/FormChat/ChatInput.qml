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

    // Without msg, the text stays as it is.
    function setChatLine(msgType, msg, to) {
        if (field && msg !== undefined)
            field.text = msg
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
        var lines = field ? ChatText.linesOf(ChatText.inputText(field.text)) : [""]
        for (var i = 0; i < lines.length; ++i) {
            if (field)
                field.text = lines[i]
            processor.sendLater()
        }
        if (field)
            field.text = ""
        sent()
    }

    // The field keeps a pasted text's lines apart with a mark of their own, and takes no control
    // character; the cursor stays after what it followed.
    function cleanField() {
        if (!field)
            return
        var clean = ChatText.inputText(field.text)
        if (clean === field.text)
            return
        var cursor = ChatText.inputText(field.text.slice(0, field.cursorPosition)).length
        field.text = clean
        field.cursorPosition = cursor
    }

    // What the processor made of a line: on the line still being typed, the part it took (a
    // command, or the whole line for one recalled) gives way to what it puts there, and keys
    // typed since stay after it; a line given back (line -1) goes on the line being typed,
    // whichever it is. The type and target switch whatever the line, unless the person chose
    // others after what the processor answers (choices counts those it knew of).
    function takeAnswer(line, taken, put, msgType, to, channelIndex, choices) {
        if (field && (line === processor.linesSent || line === -1)) {
            // The lines given back before it have gone, or went on a line sent since.
            if (line === -1 && !field.text.startsWith(taken)) {
                put = put.slice(taken.length)
                taken = ""
            }
            if (field.text.startsWith(taken)) {
                var cursor = field.cursorPosition
                field.text = put + field.text.slice(taken.length)
                field.cursorPosition = cursor >= taken.length ? cursor - taken.length + put.length
                                                              : put.length
            }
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
        // Only the line being typed: the lines after it are taken whole on Return. Never a
        // control character, not even before the field has dropped it.
        inputString: ChatText.firstLine(ChatText.inputText(input.text))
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

        function onInputAnswered(answer, line, taken, put, msgType, to, channelIndex, choices) {
            input.takeAnswer(line, taken, put, msgType, to, channelIndex, choices)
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
                maximumLength: 255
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
                maximumLength: 255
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
