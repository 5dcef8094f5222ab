import QtQuick 2.15
import QtGraphicalEffects 1.0
import ORV.DavIrazar 1.0
import Keyboard 1.0
import Utils 1.0
import "." as This
import ".." as Root
import "FormChat" as Chat
import "FormChat/ChatText.js" as ChatText

// The chat of the character in the world: every line the chat and channel handlers report, the
// input row, the header with the character, and the About and feedback cards.
This.FormA {
    id: form

    readonly property var chatHandler: Utils.handlerOf(worldsession,
                                                       WorldSession.WorldChatHandlerId)
    readonly property var channelsHandler: Utils.handlerOf(worldsession,
                                                           WorldSession.ChatChannelsHandlerId)
    readonly property var ingameHandler: Utils.handlerOf(worldsession,
                                                         WorldSession.WorldIngameHandlerId)
    readonly property alias chatView: chatView
    readonly property alias chatInput: chatInput
    readonly property alias header: header
    readonly property alias about: about
    readonly property alias chatNotifier: chatNotifier
    readonly property alias channelsNotifier: channelsNotifier
    // Set once the form has appeared: from then on it takes every line the handlers report.
    property bool _listening: false
    // How far the world has let the character in, as the chat input last reported it.
    property int _worldEntry: ChatProcessorFrontend.WorldEntryUnknown

    // Lines ended in the input were dropped unsent: the stay they waited for ended. The window
    // says so, on whatever form comes next.
    signal linesNotSent(int lines)

    function addMessage(msgType, plName, msg, channel) {
        chatView.addMessage(msgType, plName, msg, channel)
    }

    // Why the line in the input did not go: until the person sends again or sends elsewhere.
    function showRefusal(text) {
        errorText(text)
    }

    // Once a refusal is over, the status line says again how far the world has let the
    // character in, while it has not.
    function endRefusal() {
        errorOver()
        showWorldEntry()
    }

    // While the world has not let the character in, the lines ended in the input wait, and the
    // status line says so; once the bound has passed, it says that the world was not reached,
    // and the lines come back to the input.
    function showWorldEntry() {
        if (_worldEntry === ChatProcessorFrontend.WorldEntering)
            notificationNotErrorText(qsTr("Entering the world..."))
        else if (_worldEntry === ChatProcessorFrontend.WorldNotEntered)
            errorText(qsTr("Timed out before reaching the world"))
    }

    function takeWorldEntry(entry) {
        var was = _worldEntry
        _worldEntry = entry
        if (entry === ChatProcessorFrontend.WorldEntering
                || entry === ChatProcessorFrontend.WorldNotEntered) {
            showWorldEntry()
        } else if (was === ChatProcessorFrontend.WorldNotEntered) {
            // Let in after all.
            errorOver()
        } else if (was === ChatProcessorFrontend.WorldEntering) {
            notificationNotErrorText("")
        }
    }

    // A handler that starts after the form has appeared (the channels' once the server has
    // answered the login) begins by keeping its lines for a listener to come: the form is that
    // listener, and would otherwise never see them.
    function keepListening(handler, broadcasting) {
        if (_listening && !broadcasting && handler)
            handler.enableBroadcastLater()
    }

    objectName: "FormChat"
    isResizable: true
    screenOrientation: Qt.PrimaryOrientation
    masterWidth: 550 * dp
    masterHeight: 350 * dp
    masterMinWidth: 350 * dp
    masterMinHeight: 250 * dp
    masterMaxWidth: 99999 * dp
    masterMaxHeight: 99999 * dp
    autoLoad: true
    // What becomes of the lines ended in the input is heard before the form goes: a line that
    // waits for the world goes, or the window hears that it did not.
    holdsExit: chatInput.processor.holdsLines

    // The keys go to the input from the start: those typed since the character was chosen are
    // there already, and those typed while the form flips in follow them.
    onComponentOnCompleted: {
        if (myLoader && myLoader.typedAhead) {
            // Each line ended by Return goes, in order; the rest is the line being typed.
            var lines = myLoader.typedAhead.split("\n")
            myLoader.typedAhead = ""
            for (var i = 0; i < lines.length; ++i) {
                chatInput.setChatLine(WorldChatHandler.Unknown, lines[i], "")
                if (i < lines.length - 1)
                    chatInput.send()
            }
        }
        if (!Utils.os.isMobile)
            chatInput.focusField()
    }
    onLoadFinished: {
        // Each handler replays what it kept while no chat listened, then goes on live. Both
        // replay in the one chat thread, each its whole history: the chat handler's first, since
        // the message of the day comes with the login and the channels are joined after it. The
        // server's notifications are the chat handler's lines too, so they keep their place.
        _listening = true
        if (chatHandler)
            chatHandler.enableBroadcastLater()
        if (channelsHandler)
            channelsHandler.enableBroadcastLater()
        if (!Utils.os.isMobile)
            chatInput.focusField()
        header.isVisible = true
        about.prepareMode = true
    }
    onUnloadStarted: about.prepareMode = false

    WorldChatHandlerNotifier {
        id: chatNotifier

        handler: form.chatHandler
        onBroadcastEnabledChanged: form.keepListening(form.chatHandler, b)
        onMessagePosted: form.addMessage(msgType, plName, plMsg, "")
        onWhipserPlayerNotFound: form.addMessage(WorldChatHandler.System, "", qsTr(
                                                     "Player '%1' doesn't exist").arg(
                                                     ChatText.escaped(plName)), "")
    }
    ChatChannelsHandlerNotifier {
        id: channelsNotifier

        handler: form.channelsHandler
        onBroadcastEnabledChanged: form.keepListening(form.channelsHandler, b)
        onMessagePosted: form.addMessage(msgType, plName, plMsg, channelName)
        onJoinedChannel: form.addMessage(WorldChatHandler.Channel, "", qsTr(
                                             "Joined Channel: [%1]").arg(ChatText.escaped(
                                                                            channelName)), "")
        onChangedChannel: form.addMessage(WorldChatHandler.Channel, "", qsTr(
                                              "Changed Channel: [%1]").arg(ChatText.escaped(
                                                                              channelName)), "")
        onLeftChannel: {
            form.addMessage(WorldChatHandler.Channel, "", qsTr("Left Channel: [%1]").arg(
                                ChatText.escaped(channelName)), "")
            // The label starts with the position the channel had.
            chatInput.channelLeft(parseInt(channelName, 10))
        }
        onAlreadyOnChannel: form.addMessage(WorldChatHandler.Channel, "", qsTr(
                                                "You already on Channel: [%1]").arg(
                                                ChatText.escaped(channelName)), "")
        onNotOnChannel: form.addMessage(WorldChatHandler.Channel, "",
                                        qsTr("Join to Channel first"), "")
    }
    Connections {
        target: form.worldsession

        function onPlayerChanged() {
            header.playerRevision++
        }
    }

    Root.KeyboardShadow {
        id: keyboard
    }
    // Everything lies above the on-screen keyboard; without one it reaches the form's bottom.
    Item {
        id: content

        anchors {
            top: parent.top
            left: parent.left
            right: parent.right
            bottom: keyboard.top
        }
        // Back and Escape close the About cards before they leave the chat.
        Keys.onPressed: {
            if ((event.key === Qt.Key_Escape || event.key === Qt.Key_Back) && about.isOpen) {
                about.close()
                event.accepted = true
            }
        }

        Image {
            anchors.fill: parent
            source: qrc + "assets/img/background.jpg"
            fillMode: Image.Tile
            layer.enabled: true
            layer.effect: BrightnessContrast {
                brightness: 0.25
            }
        }
        Chat.ChatView {
            id: chatView

            objectName: "chatView"
            anchors {
                top: header.bottom
                topMargin: 1 * dp
                bottom: chatInput.top
                bottomMargin: 1 * dp
                horizontalCenter: parent.horizontalCenter
            }
            width: parent.width - 10 * dp
            holder: form
            onPlayerLinkActivated: {
                chatInput.whisperTo(name)
                if (!Utils.os.isMobile)
                    chatInput.focusField()
            }
        }
        Chat.ChatInput {
            id: chatInput

            objectName: "chatInput"
            anchors {
                bottom: parent.bottom
                bottomMargin: 5 * dp
                horizontalCenter: parent.horizontalCenter
            }
            width: parent.width - 10 * dp
            chatHandler: form.chatHandler
            channelsHandler: form.channelsHandler
            ingameHandler: form.ingameHandler
            onWorldEntryReported: form.takeWorldEntry(entry)
            onChannelNotJoined: form.showRefusal(qsTr("Channel not joined: [%1]").arg(channelName))
            onCommandUnknown: form.showRefusal(qsTr("Unknown command: %1").arg(command))
            onPasteTooLong: form.showRefusal(qsTr("Pasted text too long: at most %1 characters")
                                             .arg(ChatText.maxInputLength))
            onLinesNotSent: form.linesNotSent(lines)
            // A line on its way again, or lines going elsewhere: the refusal is over.
            onSent: form.endRefusal()
            onRedirected: form.endRefusal()
        }
        Chat.AboutSliders {
            id: about

            anchors {
                top: header.bottom
                left: parent.left
                right: parent.right
                bottom: parent.bottom
            }
            // Whatever had the keys in the cards goes with them: the chat line takes them back.
            onIsOpenChanged: {
                if (!isOpen && !Utils.os.isMobile)
                    chatInput.focusField()
            }
        }
        Chat.Header {
            id: header

            anchors {
                left: parent.left
                right: parent.right
            }
            player: form.worldsession ? form.worldsession.player : null
            onBtnBackClicked: form.previousForm()
            onBtnAboutClicked: {
                Keyboard.hideKeyboard()
                about.toggle()
            }
        }
    }
}
