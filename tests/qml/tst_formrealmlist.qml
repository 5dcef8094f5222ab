import QtQuick 2.15
import QtTest 1.2
import ORV.DavIrazar 1.0
import "qrc:/qml/qmlFormsA" as Forms

// The realm form without a realm server: what it says while it appears, and the choices it
// refuses (a realm that is down, a realm list that has gone).
TestCase {
    id: testCase

    name: "FormRealmlist"
    when: windowShown
    visible: true
    width: Math.round(250 * dp)
    height: Math.round(360 * dp)

    GameSessionFrontend {
        id: session

        realmsession: RealmSessionFrontend {
        }
        worldsession: WorldSessionFrontend {
        }
    }
    Loader {
        id: host

        width: testCase.width
        height: testCase.height
    }
    Component {
        id: formComponent

        Forms.FormRealmlist {
            gamesession: session
            myLoader: host
        }
    }
    SignalSpy {
        id: textSpy

        signalName: "notificationText"
    }
    SignalSpy {
        id: errorSpy

        signalName: "errorText"
    }

    function openForm() {
        textSpy.clear()
        host.sourceComponent = formComponent
        var form = host.item
        textSpy.target = form
        errorSpy.target = form
        errorSpy.clear()
        tryCompare(form, "_stateFinished", "loaded", testSupport.scaledWait(5000))
        return form
    }

    function cleanup() {
        host.sourceComponent = undefined
    }

    function test_appearsAtOnceWithoutRealms() {
        var form = openForm()
        compare(form.list.model.length, 0)
        // The first text is said before the spy could listen: the form appears with it.
        compare(textSpy.signalArguments[textSpy.count - 1][0], "Select realm")
    }

    function test_refusedChoices() {
        var form = openForm()
        form.list.model = [{ "realmName": "Down", "isOnline": false },
                           { "realmName": "Up", "isOnline": true }]
        form.choose(0)
        compare(errorSpy.count, 1)
        compare(errorSpy.signalArguments[0][0], "Realm is down")
        verify(form.list.enabled)
        // No realm list handler (the realm session has ended): nothing is chosen, nothing
        // breaks, and the list still takes a choice.
        form.choose(1)
        verify(!form.choosing)
        verify(form.list.enabled)
        compare(errorSpy.count, 1)
    }
}
