import QtQuick 2.15
import QtQuick.Controls 1.4
import QtQuick.Layouts 1.15
import QtGraphicalEffects 1.0
import ORV.Core 1.0
import Design 1.0
import Keyboard 1.0
import Utils 1.0
import "../.." as Root
import "../../My" as My

// The feedback card: a text for the chosen rating and an e-mail address, sent to the web
// service. Success replaces the text with thanks until the card is tapped; a failure is said
// under the text, which stays as typed, so that it can be mended and sent again.
Rectangle {
    id: feedback

    // 0 none, 1 good, 2 question, 3 bad.
    property int selectedRating: 0
    // The web service; its answers reach every frontend, so only one awaited here counts.
    property QtObject api: defaultApi
    property bool sending: false
    property bool sentOk: false
    property bool sentFailed: false
    property bool sentFailedBadInput: false
    readonly property alias textArea: textArea
    readonly property alias emailField: emailField
    readonly property alias sendButton: sendButton

    signal exitClicked
    signal sendClicked(string text, string email)

    function send() {
        // The button is gone while a request runs, but may still hold the keys.
        if (sending)
            return
        clearResult()
        sendClicked(textArea.text, emailField.text)
        if (emailField.acceptableInput && textArea.text !== "") {
            sending = true
            api.sendFeedbackLater(selectedRating, textArea.text, emailField.text)
        } else {
            sentFailedBadInput = true
        }
    }

    function clearResult() {
        sentOk = false
        sentFailed = false
        sentFailedBadInput = false
    }

    function onCardTapped() {
        if (sentOk)
            exitClicked()
        else
            clearFailure()
    }

    // A failure said is out of date once the text or the address is changed.
    function clearFailure() {
        sentFailed = false
        sentFailedBadInput = false
    }

    color: Design.color.gray400
    layer.enabled: true
    layer.effect: DropShadow {
        horizontalOffset: 2 * dp
        verticalOffset: 2 * dp
        radius: 8 * dp
        samples: 2 * radius + 1
        color: Design.color.shadowOnGrayLight
    }
    onSelectedRatingChanged: clearResult()

    InternalAPIFrontend {
        id: defaultApi
    }
    Connections {
        target: feedback.api

        function onSendFeedbackResponse() {
            if (!feedback.sending)
                return
            feedback.sending = false
            feedback.sentOk = true
        }
        function onSendFeedbackFailed() {
            if (!feedback.sending)
                return
            feedback.sending = false
            feedback.sentFailed = true
        }
    }
    // Taps on the card stay on the card; while an answer is shown they take it away.
    MouseArea {
        anchors.fill: parent
        onClicked: feedback.onCardTapped()
    }
    ColumnLayout {
        anchors {
            fill: parent
            margins: 6 * dp
            rightMargin: 10 * dp
        }
        spacing: 6 * dp

        My.TextArea {
            id: textArea

            objectName: "feedbackText"
            Layout.fillWidth: true
            Layout.fillHeight: true
            // Tab goes on to the address, as in every other field.
            tabChangesFocus: true
            onTextChanged: {
                if (!feedback.sentOk)
                    feedback.clearFailure()
            }
            placeholderText: {
                switch (feedback.selectedRating) {
                case 1:
                    return qsTr("Write down a few words about enjoyed features and suggest something new for improve software")
                case 2:
                    return qsTr("Do not hesitate to ask any question")
                case 3:
                    return qsTr("Tell us what exactly you don't like and suggest possible solution")
                default:
                    // No rating: the card is out of sight then. Not a text to translate.
                    return "Error"
                }
            }
        }
        Text {
            id: failure

            objectName: "feedbackError"
            Layout.fillWidth: true
            visible: text !== ""
            text: feedback.sentFailed ? qsTr("Error! Unable to send message! \nTry again!")
                                      : feedback.sentFailedBadInput
                                        ? qsTr("Error! Incorrect e-mail or message text!") : ""
            color: "red"
            wrapMode: Text.WordWrap
            font {
                family: "Roboto"
                pointSize: 8 * sp
            }
        }
        RowLayout {
            Layout.fillWidth: true
            spacing: 6 * dp

            My.TextField {
                id: emailField

                objectName: "feedbackEmail"
                Layout.fillWidth: true
                Layout.preferredWidth: 150 * dp
                placeholderText: qsTr("Your e-mail")
                font.pointSize: (Utils.os.isIos ? 8 : 9) * sp
                inputMethodHints: Qt.ImhEmailCharactersOnly | Qt.ImhNoAutoUppercase
                validator: RegExpValidator {
                    regExp: /^([\w\.\-_]+)?\w+@[\w-_]+(\.\w+){1,}$/i
                }
                onTextChanged: feedback.clearFailure()
            }
            Item {
                Layout.preferredWidth: sendButton.implicitWidth
                Layout.preferredHeight: 30 * dp

                Root.ButtonColored {
                    id: sendButton

                    objectName: "feedbackSend"
                    anchors.fill: parent
                    implicitWidth: sendLabel.implicitWidth + 20 * dp
                    visible: !feedback.sending
                    onClicked: feedback.send()

                    Text {
                        id: sendLabel

                        anchors.centerIn: parent
                        text: qsTr("Send")
                        color: Design.color.blackText
                        font {
                            family: "Roboto"
                            pointSize: 8 * sp
                        }
                    }
                }
                Root.GrayDotsWaiter {
                    anchors.centerIn: parent
                    visible: feedback.sending
                }
            }
        }
    }

    states: State {
        name: "messageSent"
        when: feedback.sentOk
        PropertyChanges {
            target: textArea
            enabled: false
            pointSize: 12 * sp
            // The thanks are read, not scrolled: the whole width is for the text.
            verticalScrollBarPolicy: Qt.ScrollBarAlwaysOff
            text: qsTr("Message sent! \nThank you for participating in product improvement!")
            textColor: "green"
        }
        PropertyChanges {
            target: emailField
            enabled: false
        }
        PropertyChanges {
            target: sendButton
            enabled: false
        }
        StateChangeScript {
            script: Keyboard.hideKeyboard()
        }
    }
}
