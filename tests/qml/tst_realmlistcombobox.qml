import QtQuick 2.15
import QtTest 1.2
import ORV.DavIrazar 1.0
import "qrc:/qml" as Root

// The realm-list box with its build toggle: the build that goes with a chosen address, the
// toggle, and an address that may not be changed.
TestCase {
    id: testCase

    name: "RealmlistComboBox"
    when: windowShown
    visible: true
    width: 400
    height: 200

    Component {
        id: boxComponent

        Root.RealmlistComboBox {
            width: 300
            height: 30
            realmlistModel: ["alpha.example.org", "beta.example.org", "gamma.example.org"]
            // The third address has no build saved.
            iconsModel: [Expansion.BC, Expansion.WOTLK]
            realmlistModelIndex: 0
        }
    }
    SignalSpy {
        id: clicks

        signalName: "expansionBtnClicked"
    }

    function find(item, objectName) {
        if (!item)
            return null
        if (item.objectName === objectName)
            return item
        for (var i = 0; i < item.children.length; ++i) {
            var found = find(item.children[i], objectName)
            if (found)
                return found
        }
        return null
    }

    function makeBox(properties) {
        var root = createTemporaryObject(boxComponent, testCase, properties || {})
        tryVerify(function () { return find(root, "realmlistBox") !== null },
                  testSupport.scaledWait(5000))
        return root
    }

    function test_chosenAddressBringsItsBuild() {
        var root = makeBox()
        var box = find(root, "realmlistBox")
        compare(root.currentText, "alpha.example.org")
        compare(root.currentIcon, Expansion.BC)
        // Typing a saved address selects it, and its build.
        box.editText = "beta.example.org"
        compare(box.currentIndex, 1)
        compare(root.currentIcon, Expansion.WOTLK)
        box.editText = "alpha.example.org"
        compare(root.currentIcon, Expansion.BC)
        // An address without a saved build keeps the build shown.
        box.currentIndex = 2
        compare(root.currentText, "gamma.example.org")
        compare(root.currentIcon, Expansion.BC)
        // So does an address that is not saved.
        box.editText = "delta.example.org"
        compare(root.currentText, "delta.example.org")
        compare(root.currentIcon, Expansion.BC)
    }

    function test_toggleSwitchesTheBuild() {
        var root = makeBox()
        clicks.target = root
        clicks.clear()
        var toggle = find(root, "expansionToggle")
        var image = find(root, "expansionImage")
        compare(root.currentIcon, Expansion.BC)
        verify(String(image.source).indexOf("expansions/bc.gif") > 0)
        mouseClick(toggle)
        compare(root.currentIcon, Expansion.WOTLK)
        verify(String(image.source).indexOf("expansions/wotlk.PNG") > 0)
        mouseClick(toggle)
        compare(root.currentIcon, Expansion.BC)
        compare(clicks.count, 2)
    }

    function test_fixedAddressStaysButTheBuildToggles() {
        var root = makeBox({ "customEnabled": false })
        var box = find(root, "realmlistBox")
        mouseClick(box)
        keyClick(Qt.Key_X)
        compare(root.currentText, "alpha.example.org")
        verify(!box.activeFocusOnTab)
        mouseClick(find(root, "expansionToggle"))
        compare(root.currentIcon, Expansion.WOTLK)
    }

    function test_noSavedAddressShowsThePlaceholder() {
        var root = makeBox({ "realmlistModel": [""], "iconsModel": [], "realmlistModelIndex": -1 })
        compare(root.currentText, "")
        compare(root.currentIcon, Expansion.WOTLK)
        var box = find(root, "realmlistBox")
        var placeholder = null
        for (var i = 0; i < box.children.length; ++i) {
            if (box.children[i].text === "Realmlist")
                placeholder = box.children[i]
        }
        verify(placeholder !== null)
        verify(placeholder.visible)
        box.editText = "x"
        tryVerify(function () { return !placeholder.visible }, testSupport.scaledWait(2000))
    }
}
