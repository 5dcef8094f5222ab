import QtQuick 2.15
import QtQuick.Layouts 1.15
import ORV.DavIrazar 1.0
import Design 1.0
import Log 1.0
import Utils 1.0
import "." as This

// The characters of the chosen realm; the form shows once the list has arrived, and a character
// can be chosen once.
This.FormA {
    id: form

    // A character has been asked for: the world server must see one login only.
    property bool choosing: false
    readonly property alias charlistModel: charlistModel
    readonly property alias listLoader: listLoader
    readonly property var charListHandler: Utils.handlerOf(worldsession,
                                                          WorldSession.WorldCharListHandlerId)

    // The list arrives before or after the form is built; either way it shows once it has
    // entries.
    function showList() {
        if (charlistModel.charsModel.length > 0)
            listLoader.sourceComponent = listComponent
    }

    function choose(index) {
        var list = listLoader.item
        if (choosing || !list || index !== list.currentIndex)
            return
        if (!charListHandler) {
            Log.wrn("No character list to choose from")
            return
        }
        choosing = true
        charListHandler.chooseCharacterLater(index)
        notificationText("")
    }

    objectName: "FormCharList"
    autoLoad: false

    onComponentOnCompleted: showList()
    // Once a character is chosen, what is typed is the start of a line in the chat to come.
    Keys.onPressed: {
        if (!choosing || !myLoader)
            return
        if (event.key === Qt.Key_Backspace) {
            // Not into a line already sent.
            if (!myLoader.typedAhead.endsWith("\n"))
                myLoader.typedAhead = myLoader.typedAhead.slice(0, -1)
            event.accepted = true
        } else if (event.key === Qt.Key_Return || event.key === Qt.Key_Enter) {
            // Sends the line typed before it, once the chat can.
            myLoader.typedAhead += "\n"
            event.accepted = true
        } else if (event.text.length > 0 && event.text >= " ") {
            myLoader.typedAhead += event.text
            event.accepted = true
        }
    }

    WorldCharListHandlerNotifierModel {
        id: charlistModel

        handler: form.charListHandler
        onCharsModelChanged: form.showList()
    }
    Loader {
        id: listLoader

        anchors.fill: parent
        asynchronous: true
        focus: true
        onLoaded: {
            form.notificationText(qsTr("Select character"))
            form.load()
        }
    }
    Component {
        id: listComponent

        This.ChoiceList {
            objectName: "charList"
            focus: true
            enabled: !form.choosing
            model: charlistModel.charsModel
            delegate: This.ChoiceItem {
                id: item

                objectName: "character" + index
                itemIndex: index

                Item {
                    Layout.fillWidth: Utils.isTabletLayout
                    Layout.preferredWidth: Utils.isTabletLayout ? 5 * dp : 0
                    visible: Utils.isTabletLayout
                }
                This.ChoiceIcon {
                    source: qrc + "assets/img/classes/" + modelData.iconClass
                }
                This.ChoiceIcon {
                    source: qrc + "assets/img/races/" + modelData.iconRace
                }
                This.ChoiceName {
                    text: modelData.name
                    isCurrent: item.isCurrent
                }
                Text {
                    Layout.minimumWidth: 22 * dp
                    textFormat: Text.PlainText
                    text: modelData.level
                    horizontalAlignment: Text.AlignHCenter
                    color: Design.color.blackText
                    style: Text.Raised
                    styleColor: Design.color.shadowOnMidLightGray
                    font {
                        family: "Roboto"
                        pointSize: 12 * sp
                        bold: true
                    }
                }
                Item {
                    Layout.fillWidth: Utils.isTabletLayout
                    Layout.preferredWidth: Utils.isTabletLayout ? 5 * dp : 0
                    visible: Utils.isTabletLayout
                }
            }
            onChosen: form.choose(index)
        }
    }
}
