import QtQuick 2.15
import QtQuick.Layouts 1.15
import QtTest 1.2
import "qrc:/qml/qmlFormsA" as Forms

// The list of the realm and character forms: which item the pointer and the keys choose.
TestCase {
    id: testCase

    name: "ChoiceList"
    when: windowShown
    visible: true
    width: 300
    height: 300

    Component {
        id: listComponent

        // As the forms hold it: the list is what has the keys.
        Forms.ChoiceList {
            anchors.fill: parent
            focus: true
            model: ["First", "Second", "Third"]
            delegate: Forms.ChoiceItem {
                id: choiceItem

                itemIndex: index

                Forms.ChoiceName {
                    text: modelData
                    isCurrent: choiceItem.isCurrent
                }
            }
        }
    }
    SignalSpy {
        id: chosenSpy

        signalName: "chosen"
    }

    function makeList() {
        // The pointer rests below the items: a new item that appears under a pointer left there
        // by an earlier test is entered a frame later, and would become current amid the test.
        mouseMove(testCase, testCase.width / 2, testCase.height - 2)
        var list = createTemporaryObject(listComponent, testCase)
        chosenSpy.target = list
        chosenSpy.clear()
        return list
    }

    function item(list, index) {
        list.listView.forceLayout()
        return list.listView.itemAtIndex(index)
    }

    function test_pointer_data() {
        return [
                    { "tag": "desktop, current item", "mobile": false, "clicked": 0, "chosen": 0, "current": 0 },
                    { "tag": "desktop, other item", "mobile": false, "clicked": 2, "chosen": 2, "current": 0 },
                    { "tag": "touch, current item", "mobile": true, "clicked": 0, "chosen": 0, "current": 0 },
                    { "tag": "touch, other item: only made current", "mobile": true, "clicked": 1, "chosen": -1, "current": 1 }
                ]
    }

    function test_pointer(data) {
        var list = makeList()
        item(list, data.clicked).click(data.mobile)
        compare(chosenSpy.count, data.chosen < 0 ? 0 : 1)
        if (data.chosen >= 0)
            compare(chosenSpy.signalArguments[0][0], data.chosen)
        compare(list.currentIndex, data.current)
    }

    function test_touchTwiceOnOneItemChoosesIt() {
        var list = makeList()
        item(list, 2).click(true)
        compare(chosenSpy.count, 0)
        item(list, 2).click(true)
        compare(chosenSpy.count, 1)
        compare(chosenSpy.signalArguments[0][0], 2)
    }

    function test_pointerOnTheDesktop() {
        var list = makeList()
        var third = item(list, 2)
        mouseMove(third, third.width / 2, third.height / 2)
        tryCompare(list, "currentIndex", 2, testSupport.scaledWait(5000))
        verify(third.isCurrent)
        mouseClick(third)
        compare(chosenSpy.count, 1)
        compare(chosenSpy.signalArguments[0][0], 2)
    }

    function test_keys() {
        var list = makeList()
        keyClick(Qt.Key_Down)
        keyClick(Qt.Key_Down)
        compare(list.currentIndex, 2)
        keyClick(Qt.Key_Up)
        compare(list.currentIndex, 1)
        keyClick(Qt.Key_Return)
        keyClick(Qt.Key_Enter)
        compare(chosenSpy.count, 2)
        compare(chosenSpy.signalArguments[1][0], 1)
    }

    function test_disabledListChoosesNothing() {
        var list = makeList()
        list.enabled = false
        var second = item(list, 1)
        mouseMove(second, second.width / 2, second.height / 2)
        mouseClick(second)
        keyClick(Qt.Key_Return)
        compare(chosenSpy.count, 0)
    }
}
