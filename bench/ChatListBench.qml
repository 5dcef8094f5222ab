import QtQuick 2.15
import QtQuick.Window 2.15
import ORV.DavIrazar 1.0
import Utils 1.0
import "qrc:/qml/qmlFormsA" as Forms

// The chat benchmark's window: signs in to the fake servers, chooses the first realm and the
// first character, then shows the received lines either in the chat form ("form") or appends
// them to a bare ListModel ("baseline"). `received` counts the lines the list has taken, `shown`
// those the view has taken in (the same without a view); the chat form keeps only its newest
// lines, so these count the lines it has let go as well.
Window {
    id: window

    readonly property var chatView: benchMode === "form" && loader.item ? loader.item.chatView
                                                                        : null
    readonly property int received: chatView ? formReceived : bare.count
    readonly property int shown: chatView ? formReceived - chatView.count + chatView.shownCount
                                          : bare.count
    property int formReceived: 0
    property bool inWorld: false

    width: Math.round(550 * dp)
    height: Math.round(350 * dp)
    visible: true
    color: "#9e9e9e"

    GameSessionFrontend {
        id: session

        realmsession: RealmSessionFrontend {
            realmlist: benchRealmlist
        }
        worldsession: WorldSessionFrontend {
        }
        account: "TEST"
        password: "TEST"
        expansion: Expansion.WOTLK
        Component.onCompleted: start()
    }
    RealmRealmlistHandlerNotifierModel {
        handler: Utils.handlerOf(session.realmsession, RealmSession.RealmRealmlistHandlerId)
        onRealmsModelChanged: {
            if (realmsModel.length > 0)
                handler.chooseRealmLater(0)
        }
    }
    WorldCharListHandlerNotifierModel {
        handler: Utils.handlerOf(session.worldsession, WorldSession.WorldCharListHandlerId)
        onCharsModelChanged: {
            if (charsModel.length > 0)
                handler.chooseCharacterLater(0)
        }
    }
    WorldCharListHandlerNotifier {
        handler: Utils.handlerOf(session.worldsession, WorldSession.WorldCharListHandlerId)
        onCharChoosed: {
            window.inWorld = true
            if (benchMode === "form")
                loader.sourceComponent = formComponent
            else
                bare.listen()
        }
    }

    // What every chat screen must do at least: keep each line.
    Item {
        id: bare

        readonly property alias count: model.count
        readonly property var chatHandler: Utils.handlerOf(session.worldsession,
                                                           WorldSession.WorldChatHandlerId)
        readonly property var channelsHandler: Utils.handlerOf(session.worldsession,
                                                               WorldSession.ChatChannelsHandlerId)

        function append(msgType, name, text, channel) {
            model.append({
                             "msgType": msgType,
                             "name": name,
                             "text": text,
                             "channel": channel,
                             "added": 0
                         })
        }

        function listen() {
            chatNotifier.handler = chatHandler
            channelsNotifier.handler = channelsHandler
            channelsHandler.enableBroadcastLater()
            chatHandler.enableBroadcastLater()
        }

        ListModel {
            id: model
        }
        WorldChatHandlerNotifier {
            id: chatNotifier

            onMessagePosted: bare.append(msgType, plName, plMsg, "")
        }
        ChatChannelsHandlerNotifier {
            id: channelsNotifier

            onMessagePosted: bare.append(msgType, plName, plMsg, channelName)
        }
    }
    Connections {
        target: window.chatView ? window.chatView.listView.model : null

        function onRowsInserted(parent, first, last) {
            window.formReceived += last - first + 1
        }
    }
    Loader {
        id: loader

        anchors.fill: parent
        focus: true
    }
    Component {
        id: formComponent

        Forms.FormChat {
            gamesession: session
            myLoader: loader
        }
    }
}
