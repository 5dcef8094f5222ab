import QtQuick 2.15
import QtQuick.Controls 1.4
import QtQuick.Controls.Styles 1.4
import QtGraphicalEffects 1.0
import ORV.Core 1.0
import Design 1.0
import Utils 1.0

// The list of the realm and character forms: one item is current and highlighted, Up and Down
// move it, Return or Enter chooses it; on a desktop the pointer makes the item it moves to
// current; ChoiceItem says what a click does.
FocusScope {
    id: choice

    property alias model: list.model
    property alias delegate: list.delegate
    property alias currentIndex: list.currentIndex
    readonly property alias listView: list

    signal chosen(int index)

    // A focus scope of its own: without the focus the list inside never gets the keys.
    ScrollView {
        anchors {
            fill: parent
            leftMargin: 5 * dp
            rightMargin: 5 * dp
        }
        focus: true
        // The default look by name, so that no style component outlives the list (its focus
        // frame's goes with the frame: see Controls1Styles).
        style: ScrollViewStyle {
        }

        ListView {
            id: list

            // Called by the items.
            function choose(index) {
                choice.chosen(index)
            }

            focus: true
            spacing: 10 * dp
            // The top and bottom margins: a list that fills after it was made keeps them too.
            header: Item {
                height: 10 * dp
            }
            footer: Item {
                height: 10 * dp
            }
            keyNavigationEnabled: true
            highlightFollowsCurrentItem: true
            highlightMoveDuration: 200
            highlightResizeDuration: 0
            highlightResizeVelocity: -1
            highlight: Rectangle {
                radius: 1 * dp
                color: Design.color.gray300
                layer.enabled: true
                layer.effect: DropShadow {
                    horizontalOffset: 1 * dp
                    verticalOffset: 1 * dp
                    radius: 8 * dp
                    samples: 2 * radius + 1
                    color: Design.color.shadowOnGrayLight
                }
            }
            Keys.onReturnPressed: choose(currentIndex)
            Keys.onEnterPressed: choose(currentIndex)
        }
    }
    // Over the items, where they scroll: a list that comes up under a pointer at rest keeps the
    // item the keys made current, so that Return chooses what the mark shows.
    PointerMoveArea {
        parent: list
        anchors.fill: parent
        z: 1
        enabled: !Utils.os.isMobile
        onMoved: {
            var at = mapToItem(list.contentItem, x, y)
            var index = list.indexAt(at.x, at.y)
            if (index >= 0)
                list.currentIndex = index
        }
    }
}
