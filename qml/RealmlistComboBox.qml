import QtQuick 2.15
import QtQuick.Controls 1.4
import QtQuick.Controls.Styles 1.4
import ORV.DavIrazar 1.0
import TextSingleton 1.0
import Utils 1.0

// The realm-list address, typed or chosen among the saved ones, with the game build beside it
// (a toggle between the two builds). Choosing a saved address shows the build saved with it.
Item {
    id: root

    // The builds, parallel to the addresses.
    property var iconsModel: []
    property var realmlistModel: []
    property int realmlistModelIndex: -1
    // Whether the address may be changed.
    property bool customEnabled: true
    // The loader that builds the form holding this box (the main window's).
    property Loader formLoader: null
    readonly property int currentIcon: _currentIcon
    readonly property string currentText: boxLoader.item ? boxLoader.item.editText : ""
    // The editable box itself, once it is built.
    readonly property Item box: boxLoader.item ? boxLoader.item.box : null
    property int _currentIcon: Expansion.WOTLK

    signal expansionBtnClicked

    function updateCurrentIcon() {
        if (box && box.currentIndex >= 0 && iconsModel && box.currentIndex < iconsModel.length)
            _currentIcon = iconsModel[box.currentIndex]
    }

    function toggleExpansion() {
        _currentIcon = _currentIcon === Expansion.BC ? Expansion.WOTLK : Expansion.BC
        expansionBtnClicked()
    }

    function _buildBox() {
        boxLoader.sourceComponent = boxComponent
    }

    // An editable combo box does not work inside a form that is still being built in the
    // background, so the box comes in a second, synchronous step, once the form is built.
    Component.onCompleted: {
        if (formLoader && formLoader.status !== Loader.Ready)
            formLoader.loaded.connect(_buildBox)
        else
            _buildBox()
    }
    Component.onDestruction: {
        if (formLoader)
            formLoader.loaded.disconnect(_buildBox)
    }

    Loader {
        id: boxLoader

        anchors.fill: parent
        asynchronous: false
        onLoaded: root.updateCurrentIcon()
    }
    Component {
        id: boxComponent

        Row {
            readonly property alias box: comboBox
            readonly property string editText: comboBox.editText

            spacing: -1

            ComboBox {
                id: comboBox

                objectName: "realmlistBox"
                width: parent.width - toggle.width - parent.spacing
                height: parent.height
                implicitHeight: 22 * dp
                editable: true
                // Only editable addresses are reached with the keyboard.
                activeFocusOnTab: root.customEnabled
                model: root.realmlistModel
                currentIndex: root.realmlistModelIndex
                // The default look by name, so that no style component outlives the box (see
                // My/Button.qml).
                style: ComboBoxStyle {
                }
                onCurrentIndexChanged: root.updateCurrentIcon()
                onEditTextChanged: {
                    var index = find(editText)
                    if (index >= 0 && index !== currentIndex)
                        currentIndex = index
                }

                Label {
                    id: placeholder

                    anchors {
                        left: parent.left
                        leftMargin: 8 * dp
                        verticalCenter: parent.verticalCenter
                    }
                    text: qsTr("Realmlist")
                    font.pointSize: 8 * sp
                    color: Qt.rgba(0, 0, 0, Utils.os.isMobile ? 0.2 : 0.5)
                    opacity: comboBox.editText === "" && !comboBox.inputMethodComposing ? 1 : 0
                    visible: opacity !== 0

                    Behavior on opacity {
                        NumberAnimation {
                            duration: 90
                        }
                    }
                }
                MouseArea {
                    anchors.fill: parent
                    enabled: !root.customEnabled
                    visible: enabled
                }
                Rectangle {
                    anchors {
                        fill: parent
                        leftMargin: 2 * dp
                        rightMargin: 2 * dp
                    }
                    color: "white"
                    opacity: 0.4
                    visible: !root.customEnabled
                }
            }
            Rectangle {
                id: toggle

                objectName: "expansionToggle"
                width: 40 * dp
                height: comboBox.height
                radius: TextSingleton.implicitHeight * 0.16
                border.color: activeFocus ? "#47b" : "#999"
                // The keyboard reaches the build as the mouse does: Space or Return switches it
                // (Return here signs in to nothing).
                activeFocusOnTab: true
                Keys.onPressed: {
                    if (event.key === Qt.Key_Space || event.key === Qt.Key_Return
                            || event.key === Qt.Key_Enter) {
                        if (!event.isAutoRepeat)
                            root.toggleExpansion()
                        event.accepted = true
                    }
                }
                gradient: Gradient {
                    GradientStop {
                        position: 0
                        color: "#fefefe"
                    }
                    GradientStop {
                        position: 1
                        color: "#e3e3e3"
                    }
                }

                Image {
                    objectName: "expansionImage"
                    anchors.centerIn: parent
                    width: 30 * dp
                    height: Utils.imageHeightPreserveAspectFit(this)
                    fillMode: Image.PreserveAspectFit
                    source: qrc + (root.currentIcon === Expansion.BC ? "assets/img/expansions/bc.gif"
                                                                     : "assets/img/expansions/wotlk.PNG")
                }
                MouseArea {
                    anchors.fill: parent
                    cursorShape: Qt.PointingHandCursor
                    onClicked: root.toggleExpansion()
                }
                // With the keys it is tinted as the buttons are.
                Rectangle {
                    anchors.fill: parent
                    radius: toggle.radius
                    color: "#47b"
                    opacity: 0.15
                    visible: toggle.activeFocus
                }
            }
        }
    }
}
