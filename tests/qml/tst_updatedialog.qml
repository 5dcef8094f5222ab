import QtQuick 2.15
import QtTest 1.2
import "qrc:/qml" as Root

// The dialog that offers a newer version: what it shows for an optional and a mandatory update,
// the change list that makes it taller, and the ways it closes.
TestCase {
    id: testCase

    name: "UpdateDialog"
    when: windowShown

    Component {
        id: dialogComponent

        Root.UpdateDialog {
            // Frames its window has drawn since it was loaded.
            property int frames: 0

            // The window shows itself as it completes, and a load done in slices between events
            // reports loaded only later: by then it can have drawn every frame it needed, and
            // would draw no other. One more is asked for, to be counted.
            onLoaded: {
                item.frameSwapped.connect(function () { ++frames })
                item.update()
            }
        }
    }
    SignalSpy {
        id: closing

        signalName: "dialogClosing"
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

    // The dialog, shown with these values; waits until its window is up and has settled: its
    // texts and buttons take their sizes as it is first drawn, and a slow X server draws it late
    // (on a busy machine, later than five seconds).
    function show(build, versionText, intro, changes, mandatory) {
        var dialog = createTemporaryObject(dialogComponent, testCase)
        closing.target = dialog
        closing.clear()
        dialog.showUpdateDialogWithParams(build, versionText, intro, changes,
                                          "https://example.org/download", mandatory)
        tryVerify(function () { return dialog.item !== null && dialog.item.visible },
                  testSupport.scaledWait(30000))
        tryVerify(function () {
            return dialog.frames > 0 && !isPolishScheduled(control(dialog, "updateContent"))
                    && isFitted(dialog)
        }, testSupport.scaledWait(30000))
        return dialog
    }

    // As high as what it shows, and fixed there.
    function isFitted(dialog) {
        var window = dialog.item
        var content = control(dialog, "updateContent")
        var h = Math.ceil(content.implicitHeight + 30)
        return window.height === h && window.minimumHeight === h && window.maximumHeight === h
    }

    function control(dialog, objectName) {
        return find(dialog.item.contentItem, objectName)
    }

    function test_buttons_data() {
        return [
                    { "tag": "optional", "mandatory": false, "changes": "<ul><li>more</li></ul>",
                        "visible": ["showDetailsButton", "downloadButton", "notNowButton", "neverAskButton"],
                        "text": "New version Tiralo (1.5.0) is available. Do you want to download the update now?" },
                    { "tag": "optional without change list", "mandatory": false, "changes": "",
                        "visible": ["downloadButton", "notNowButton", "neverAskButton"],
                        "text": "New version Tiralo (1.5.0) is available. Do you want to download the update now?" },
                    { "tag": "mandatory", "mandatory": true, "changes": "<ul><li>more</li></ul>",
                        "visible": ["showDetailsButton", "downloadButton"],
                        "text": "Download Tiralo 1.5.0 to go on using it." },
                    { "tag": "mandatory without change list", "mandatory": true, "changes": "",
                        "visible": ["downloadButton"],
                        "text": "Download Tiralo 1.5.0 to go on using it." }
                ]
    }

    function test_buttons(data) {
        var dialog = show(40, "1.5.0", "What is new", data.changes, data.mandatory)
        compare(dialog.item.title, "New version available")
        compare(control(dialog, "updateText").text, data.text)
        var all = ["showDetailsButton", "downloadButton", "notNowButton", "neverAskButton"]
        for (var i = 0; i < all.length; ++i) {
            compare(control(dialog, all[i]).visible, data.visible.indexOf(all[i]) >= 0, all[i])
        }
        dialog.item.close()
    }

    function test_versionTextIsNoMarkup() {
        var dialog = show(40, "<b>1.5</b>", "", "", false)
        var label = control(dialog, "updateText")
        compare(label.textFormat, Text.PlainText)
        verify(label.text.indexOf("<b>1.5</b>") > 0)
        dialog.item.close()
    }

    function test_detailsMakeTheWindowTallerAndBack() {
        testSupport.routeMessagesToLogger()
        var dialog = show(40, "1.5.0", "What is new",
                          "<p>First change</p><p>Second change</p><p>Third change</p>", false)
        var window = dialog.item
        var changes = control(dialog, "changelogText")
        verify(!changes.visible)
        var height = window.height
        compare(window.minimumHeight, height)
        compare(window.maximumHeight, height)
        compare(window.minimumWidth, 500)
        compare(window.maximumWidth, 500)

        mouseClick(control(dialog, "showDetailsButton"))
        tryVerify(function () {
            return changes.visible && window.height >= height + changes.implicitHeight
                    && isFitted(dialog)
        }, testSupport.scaledWait(5000))

        mouseClick(control(dialog, "showDetailsButton"))
        tryCompare(window, "height", height, testSupport.scaledWait(5000))
        verify(!changes.visible)
        compare(window.minimumHeight, height)
        compare(window.maximumHeight, height)
        window.close()
        verify(testSupport.logFileText("general.log").indexOf("Binding loop") < 0)
    }

    function test_notNowCloses() {
        var unwanted = sConf.unwantedUpdateBuild
        var dialog = show(41, "1.5.1", "", "", false)
        mouseClick(control(dialog, "notNowButton"))
        tryCompare(dialog, "active", false, testSupport.scaledWait(5000))
        compare(closing.count, 1)
        compare(closing.signalArguments[0][0], false)
        compare(sConf.unwantedUpdateBuild, unwanted)
    }

    function test_neverAskAgainRemembersTheBuild() {
        var dialog = show(42, "1.5.2", "", "", false)
        mouseClick(control(dialog, "neverAskButton"))
        tryCompare(dialog, "active", false, testSupport.scaledWait(5000))
        compare(sConf.unwantedUpdateBuild, 42)
        compare(closing.count, 1)
        compare(closing.signalArguments[0][0], false)
    }

    function test_closingAMandatoryUpdateSaysSo() {
        var dialog = show(43, "1.6.0", "", "", true)
        dialog.item.close()
        tryCompare(dialog, "active", false, testSupport.scaledWait(5000))
        compare(closing.count, 1)
        compare(closing.signalArguments[0][0], true)
    }

    function test_anOpenDialogTakesNewValues() {
        var dialog = show(44, "1.6.1", "", "", false)
        var window = dialog.item
        dialog.showUpdateDialogWithParams(45, "1.6.2", "", "", "https://example.org/", true)
        compare(dialog.item, window)
        compare(control(dialog, "updateText").text,
                "Download Tiralo 1.6.2 to go on using it.")
        verify(!control(dialog, "notNowButton").visible)
        window.close()
    }
}
