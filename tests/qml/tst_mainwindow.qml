import QtQuick 2.15
import QtQuick.Window 2.15
import QtTest 1.2

// The program's root file: one application window with the program's name and version.
TestCase {
    name: "MainWindow"

    function test_rootFileIsTheApplicationWindow() {
        var component = Qt.createComponent("qrc:/qml/MainMobile.qml")
        compare(component.status, Component.Ready, component.errorString())
        var window = component.createObject(null)
        verify(window !== null)
        compare(window.title, "Tiralo v1.4.0")
        // Whole pixels.
        compare(window.width, Math.floor(250 * dp))
        compare(window.height, Math.floor(360 * dp))
        window.destroy()
    }
}
