import QtQuick 2.15
import QtTest 1.2
import "qrc:/qml/qmlFormsA" as Forms

// The base of every form on its own: when it flips in, and the keys that take it back.
TestCase {
    id: testCase

    name: "FormA"
    when: windowShown
    visible: true
    width: 400
    height: 500

    Loader {
        id: hostLoader
    }
    Component {
        id: form

        Forms.FormA {
            myLoader: hostLoader
            width: Math.round(masterWidth)
            height: Math.round(masterHeight)
        }
    }
    SignalSpy {
        id: spy
    }

    function test_flipsInOnlyAtItsMasterSize() {
        var f = createTemporaryObject(form, testCase, { "width": 100 })
        spy.target = f
        spy.signalName = "loadFinished"
        spy.clear()
        f.load()
        wait(500)
        compare(f.state, "unloaded")
        compare(spy.count, 0)
        // The window has taken the form's size: the flip goes on by itself.
        f.width = Math.round(f.masterWidth)
        spy.wait(testSupport.scaledWait(2000))
        compare(f.state, "loaded")
        compare(f._stateFinished, "loaded")
    }

    // A fractional master size (dp is not whole) is met by the whole pixels nearest to it.
    function test_masterSizeIsComparedInWholePixels() {
        var f = createTemporaryObject(form, testCase, { "masterHeight": 316.8, "height": 317 })
        f.load()
        tryCompare(f, "_stateFinished", "loaded", testSupport.scaledWait(2000))
    }

    function test_unloadOfAFormNeverShownEndsAtOnce() {
        var f = createTemporaryObject(form, testCase)
        spy.target = f
        spy.signalName = "unloadFinished"
        spy.clear()
        f.unload()
        compare(spy.count, 1)
    }

    function test_unloadAfterLoadFlipsOutOnce() {
        var f = createTemporaryObject(form, testCase)
        f.load()
        tryCompare(f, "_stateFinished", "loaded", testSupport.scaledWait(2000))
        spy.target = f
        spy.signalName = "unloadFinished"
        spy.clear()
        f.unload()
        f.unload()
        compare(spy.count, 0)
        spy.wait(testSupport.scaledWait(2000))
        wait(400)
        compare(spy.count, 1)
        compare(f.opacity, 0)
    }

    function test_backKeys_data() {
        return [
                    { "tag": "Escape", "key": Qt.Key_Escape },
                    { "tag": "Back", "key": Qt.Key_Back }
                ]
    }

    function test_backKeys(data) {
        var f = createTemporaryObject(form, testCase)
        f.forceActiveFocus()
        spy.target = f
        spy.signalName = "previousForm"
        spy.clear()
        keyClick(data.key)
        compare(spy.count, 1)
    }
}
