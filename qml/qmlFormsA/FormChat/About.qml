import QtQuick 2.15
import QtQuick.Controls 1.4
import QtQuick.Layouts 1.15
import QtGraphicalEffects 1.0
import Design 1.0
import "../.." as Root

// The About card: the product, its version, and the rating that opens the feedback card.
Rectangle {
    id: about

    readonly property int selectedRating: ratings.current ? ratings.current.rating : 0
    readonly property bool isRatingSelected: selectedRating !== 0

    color: Design.color.gray400
    layer.enabled: true
    layer.effect: DropShadow {
        horizontalOffset: -2 * dp
        verticalOffset: -2 * dp
        radius: 8 * dp
        samples: 2 * radius + 1
        color: Design.color.shadowOnGrayLight
    }

    // Taps on the card stay on the card.
    MouseArea {
        anchors.fill: parent
    }
    ExclusiveGroup {
        id: ratings
    }
    ColumnLayout {
        anchors {
            fill: parent
            margins: 6 * dp
        }
        spacing: 6 * dp

        RowLayout {
            Layout.fillWidth: true
            spacing: 6 * dp

            Image {
                Layout.preferredWidth: 100 * dp
                Layout.preferredHeight: 100 * dp
                source: qrc + "assets/img/logo/logo_round_256.png"
                sourceSize: Qt.size(256, 256)
                fillMode: Image.PreserveAspectFit
                smooth: true
            }
            ColumnLayout {
                Layout.alignment: Qt.AlignTop
                Layout.topMargin: 16 * dp
                Layout.fillWidth: true
                spacing: 2 * dp

                Text {
                    text: "Tiralo"
                    color: Design.color.blackText
                    font {
                        family: "Roboto"
                        bold: true
                        pointSize: 14 * sp
                    }
                }
                Text {
                    objectName: "aboutVersion"
                    text: "v" + sConf.programVersion + " (" + sConf.programBuild + ")"
                    color: Design.color.darkGrayText
                    font {
                        family: "Roboto"
                        weight: Font.Light
                        pointSize: 8 * sp
                    }
                }
            }
        }
        Text {
            Layout.fillWidth: true
            padding: 5 * dp
            text: qsTr("Please, leave feedback! Suggest new features!")
            color: Design.color.blackText
            wrapMode: Text.WordWrap
            horizontalAlignment: Text.AlignHCenter
            font {
                family: "Roboto"
                italic: true
                pointSize: 8 * sp
            }
        }
        Row {
            Layout.alignment: Qt.AlignHCenter
            spacing: 12 * dp

            Repeater {
                model: [{
                        "rating": 1,
                        "image": "ic_action_good",
                        "name": "ratingGood"
                    }, {
                        "rating": 2,
                        "image": "ic_action_help",
                        "name": "ratingQuestion"
                    }, {
                        "rating": 3,
                        "image": "ic_action_bad",
                        "name": "ratingBad"
                    }]

                Root.ButtonImage {
                    readonly property int rating: modelData.rating

                    objectName: modelData.name
                    width: 50 * dp
                    height: 50 * dp
                    checkable: true
                    exclusiveGroup: ratings
                    img.source: qrc + "assets/img/android_icons/" + modelData.image
                                + (hovered || checked ? "_white" : "") + ".png"
                }
            }
        }
        Item {
            Layout.fillHeight: true
        }
    }
}
