import QtQuick 2.15
import QtTest 1.2
import "qrc:/qml/qmlFormsA/FormChat" as Chat

// The About and feedback cards: the e-mail check, the card's states around a request (with a
// stand-in for the web service that records the calls), and the host that builds the cards
// afresh for every opening.
TestCase {
    id: testCase

    // The cards hold the web service's frontend: each test ends once its backend has taken in
    // that they are gone.
    property var made: []

    name: "Feedback"
    when: windowShown
    visible: true
    width: 600
    height: 400

    Component {
        id: apiComponent

        QtObject {
            property var calls: []

            signal sendFeedbackResponse
            signal sendFeedbackFailed

            function sendFeedbackLater(rating, text, email) {
                calls.push([rating, text, email])
            }
        }
    }
    Component {
        id: feedbackComponent

        Chat.Feedback {
            width: 400
            height: 150
            selectedRating: 2
        }
    }
    Component {
        id: slidersComponent

        Chat.AboutSliders {
            anchors.fill: parent
        }
    }
    SignalSpy {
        id: exitSpy

        signalName: "exitClicked"
    }

    function make(component) {
        var object = component.createObject(testCase)
        made.push(object)
        return object
    }

    function cleanup() {
        while (made.length > 0) {
            var object = made.pop()
            testSupport.watchBackend(object)
            object.destroy()
        }
        verify(testSupport.waitForBackends())
    }

    function makeFeedback() {
        var card = make(feedbackComponent)
        card.api = createTemporaryObject(apiComponent, testCase)
        exitSpy.target = card
        exitSpy.clear()
        return card
    }

    function typeInto(item, text) {
        item.forceActiveFocus()
        for (var i = 0; i < text.length; ++i)
            keyClick(text.charAt(i))
    }

    function fill(card, text, email) {
        typeInto(card.textArea, text)
        typeInto(card.emailField, email)
    }

    // The failure said under the text; "" while none is.
    function failureShown(card) {
        var failure = findChild(card, "feedbackError")
        return failure.visible ? failure.text : ""
    }

    function editable(card) {
        return card.textArea.enabled && card.emailField.enabled && card.sendButton.enabled
    }

    function test_email_data() {
        return [
                    { "tag": "plain", "email": "john@example.com", "accepted": true },
                    { "tag": "dotted local part and domain", "email": "john.doe-x@mail.example.co", "accepted": true },
                    { "tag": "upper case", "email": "JOHN@EXAMPLE.COM", "accepted": true },
                    { "tag": "no suffix", "email": "john@example", "accepted": false },
                    { "tag": "no local part", "email": "@example.com", "accepted": false },
                    { "tag": "empty", "email": "", "accepted": false }
                ]
    }

    function test_email(data) {
        var card = makeFeedback()
        typeInto(card.emailField, data.email)
        compare(card.emailField.acceptableInput, data.accepted)
    }

    function test_badInputSendsNothing_data() {
        return [
                    { "tag": "bad e-mail", "text": "Nice", "email": "john@example" },
                    { "tag": "no e-mail", "text": "Nice", "email": "" },
                    { "tag": "no text", "text": "", "email": "john@example.com" }
                ]
    }

    // What was typed stays to be mended, with the failure said under it until it is tapped.
    function test_badInputSendsNothing(data) {
        var card = makeFeedback()
        fill(card, data.text, data.email)
        mouseClick(card.sendButton)
        compare(card.api.calls.length, 0)
        compare(card.textArea.text, data.text)
        compare(card.emailField.text, data.email)
        compare(failureShown(card), "Error! Incorrect e-mail or message text!")
        verify(editable(card))
        // Clicked once the layout has put it under the text: before, the click would land on a
        // field, which keeps it (a slow build may draw a frame before the layout's turn).
        var failure = findChild(card, "feedbackError")
        tryVerify(function () {
            return failure.height > 0 && failure.y >= card.textArea.y + card.textArea.height
        }, testSupport.scaledWait(5000))
        mouseClick(failure)
        compare(failureShown(card), "")
        compare(card.textArea.text, data.text)
        compare(exitSpy.count, 0)
    }

    function test_sent() {
        var card = makeFeedback()
        fill(card, "Nice", "john@example.com")
        mouseClick(card.sendButton)
        compare(card.api.calls, [[2, "Nice", "john@example.com"]])
        verify(card.sending)
        verify(!card.sendButton.visible)
        card.api.sendFeedbackResponse()
        verify(!card.sending)
        compare(card.state, "messageSent")
        compare(card.textArea.text,
                "Message sent! \nThank you for participating in product improvement!")
        verify(Qt.colorEqual(card.textArea.textColor, "green"))
        mouseClick(card, 10, 10)
        compare(exitSpy.count, 1)
    }

    // A failed request keeps the text as typed beside the failure, which goes once the text
    // is changed; sent again, it works.
    function test_failedKeepsTheText() {
        var card = makeFeedback()
        fill(card, "Why?", "john@example.com")
        mouseClick(card.sendButton)
        card.api.sendFeedbackFailed()
        compare(card.textArea.text, "Why?")
        compare(failureShown(card), "Error! Unable to send message! \nTry again!")
        verify(Qt.colorEqual(findChild(card, "feedbackError").color, "red"))
        verify(Qt.colorEqual(card.textArea.textColor, "black"))
        verify(editable(card))
        mouseClick(card.textArea, 10, 10)
        keyClick(Qt.Key_End)
        keyClick("!")
        compare(failureShown(card), "")
        compare(exitSpy.count, 0)
        mouseClick(card.sendButton)
        compare(card.api.calls, [[2, "Why?", "john@example.com"], [2, "Why?!", "john@example.com"]])
        card.api.sendFeedbackResponse()
        compare(card.state, "messageSent")
    }

    function test_answersNotAwaitedChangeNothing() {
        var card = makeFeedback()
        card.api.sendFeedbackResponse()
        card.api.sendFeedbackFailed()
        compare(card.state, "")
        verify(!card.sentOk && !card.sentFailed)
    }

    function test_anotherRatingClearsTheMessage() {
        var card = makeFeedback()
        mouseClick(card.sendButton)
        compare(failureShown(card), "Error! Incorrect e-mail or message text!")
        card.selectedRating = 3
        compare(failureShown(card), "")
        compare(card.textArea.placeholderText,
                "Tell us what exactly you don't like and suggest possible solution")
    }

    function test_cardsOpenAndComeBackFresh() {
        var host = make(slidersComponent)
        host.prepareMode = true
        tryVerify(function () { return host.panel !== null }, testSupport.scaledWait(5000))
        var firstPanel = host.panel
        var about = host.panel.about
        var feedback = host.panel.feedback
        compare(about.x, host.width + 5 * dp)

        host.toggle()
        tryCompare(about, "x", host.width - about.width, testSupport.scaledWait(5000))
        tryVerify(function () { return about.isOpened }, testSupport.scaledWait(5000))
        // A rating brings the feedback card beside the About card.
        mouseClick(findChild(about, "ratingQuestion"))
        compare(about.selectedRating, 2)
        compare(feedback.selectedRating, 2)
        tryCompare(feedback, "x", 0, testSupport.scaledWait(5000))
        compare(feedback.width, host.width - about.width)
        typeInto(feedback.textArea, "draft")
        // Taps on the cards keep them open, and so does what the card shows of a request.
        mouseClick(about, about.width / 2, about.height - 5)
        mouseClick(feedback, 3, 3)
        mouseClick(feedback.sendButton)
        compare(failureShown(feedback), "Error! Incorrect e-mail or message text!")
        wait(300)
        verify(host.isOpen)
        compare(feedback.x, 0)
        mouseClick(feedback, 3, 3)
        compare(feedback.textArea.text, "draft")

        // A tap outside closes them; the next opening finds new cards.
        mouseClick(host, (host.width - about.width) / 2, host.height - 5)
        verify(!host.isOpen)
        tryVerify(function () { return host.panel !== null && host.panel !== firstPanel },
                  testSupport.scaledWait(5000))
        compare(host.panel.about.selectedRating, 0)
        compare(host.panel.feedback.textArea.text, "")

        // The sent card's tap closes the host.
        host.toggle()
        tryVerify(function () { return host.panel.isOpened }, testSupport.scaledWait(5000))
        host.panel.feedback.exitClicked()
        verify(!host.isOpen)

        // Out of prepare mode, a closed host lets its cards go (those it has, or is building
        // afresh).
        tryVerify(function () { return !host._opened }, testSupport.scaledWait(5000))
        host.prepareMode = false
        tryCompare(host, "panel", null, testSupport.scaledWait(5000))
    }
}
