import QtQuick 2.15
import QtQuick.Layouts 1.15
import Utils 1.0

// One item of a ChoiceList, holding a row. On a desktop a click chooses it (the list makes the
// item the pointer moves to current); on a touch screen a tap makes an item current and a tap on
// the current item chooses it.
Item {
    id: item

    // The delegate's index.
    property int itemIndex: -1
    readonly property bool isCurrent: ListView.isCurrentItem
    default property alias content: row.data

    // What a click does; a parameter so that both platforms' rules can be checked anywhere.
    function click(isMobile) {
        var view = ListView.view
        if (!view)
            return
        if (!isMobile || isCurrent)
            view.choose(itemIndex)
        else
            view.currentIndex = itemIndex
    }

    width: ListView.view ? ListView.view.width : 0
    height: 40 * dp
    focus: true

    MouseArea {
        anchors.fill: parent
        onClicked: item.click(Utils.os.isMobile)
    }
    RowLayout {
        id: row

        anchors.centerIn: parent
        width: parent.width - 22 * dp
        height: parent.height
        spacing: 10 * dp
    }
}
