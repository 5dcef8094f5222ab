import QtQuick 2.15
import QtQuick.Layouts 1.15
import ORV.DavIrazar 1.0
import Log 1.0
import Utils 1.0
import "." as This

// The realms of the realm server; an online one can be chosen, once.
This.FormA {
    id: form

    // A realm has been asked for: the world server must see one login only.
    property bool choosing: false
    readonly property alias realmlistHandler: realmlistHandler
    readonly property alias list: list

    function choose(index) {
        if (choosing)
            return
        var realms = list.model || []
        var realm = index >= 0 && index < realms.length ? realms[index] : null
        if (!realm)
            return
        if (!realm.isOnline) {
            errorText(qsTr("Realm is down"))
            return
        }
        var handler = realmlistHandler.handler
        if (!handler) {
            Log.wrn("No realm list to choose from")
            return
        }
        choosing = true
        handler.chooseRealmLater(index)
    }

    objectName: "FormRealmlist"
    autoLoad: false

    onComponentOnCompleted: {
        notificationText(qsTr("Retrieving realms..."))
        load()
    }
    onLoadFinished: notificationText(qsTr("Select realm"))

    RealmRealmlistHandlerNotifierModel {
        id: realmlistHandler

        handler: Utils.handlerOf(form.realmsession, RealmSession.RealmRealmlistHandlerId)
    }
    This.ChoiceList {
        id: list

        objectName: "realmList"
        anchors.fill: parent
        focus: true
        enabled: !form.choosing
        model: realmlistHandler.realmsModel
        delegate: This.ChoiceItem {
            id: item

            objectName: "realm" + index
            itemIndex: index

            Item {
                Layout.preferredWidth: 10 * dp
                Layout.maximumWidth: 30 * dp
            }
            This.ChoiceName {
                text: modelData.realmName
                isCurrent: item.isCurrent
            }
            This.ChoiceIcon {
                source: qrc + "assets/img/" + (modelData.isOnline ? "up.png" : "down.png")
            }
            Item {
                Layout.preferredWidth: 10 * dp
                Layout.maximumWidth: 30 * dp
            }
        }
        onChosen: form.choose(index)
    }
}
