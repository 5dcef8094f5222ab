import QtQuick 2.15
import QtTest 1.2

// Every image the interface names is in the resources and loads: the fixed paths of the forms
// and components, and every race and class icon name the player record can compute.
TestCase {
    id: testCase

    name: "Images"

    readonly property var fixedPaths: [
        "dots_wait_gray.gif",
        "dark.png",
        "up.png",
        "down.png",
        "background.jpg",
        "logo/logo_round_256.png",
        "expansions/bc.gif",
        "expansions/wotlk.PNG",
        "android_icons/ic_chevron_custom_left_white_24px.svg",
        "android_icons/ic_chevron_custom_left_gray700_24px.svg",
        "android_icons/ic_public_white_24px.svg",
        "android_icons/ic_send_white_24px.svg",
        "android_icons/ic_action_about_blue.png",
        "android_icons/ic_action_about_blue_hovered.png",
        "android_icons/ic_action_good.png",
        "android_icons/ic_action_good_white.png",
        "android_icons/ic_action_help.png",
        "android_icons/ic_action_help_white.png",
        "android_icons/ic_action_bad.png",
        "android_icons/ic_action_bad_white.png"
    ]

    Component {
        id: image

        Image {
            asynchronous: false
        }
    }

    function test_images_data() {
        var rows = []
        var paths = fixedPaths.concat(testSupport.playerIconPaths())
        for (var i = 0; i < paths.length; ++i)
            rows.push({ "tag": paths[i], "path": paths[i] })
        return rows
    }

    function test_images(data) {
        var item = createTemporaryObject(image, testCase, { "source": qrc + "assets/img/" + data.path })
        compare(item.status, Image.Ready)
        verify(item.implicitWidth > 0 && item.implicitHeight > 0)
    }

    function test_everyRaceGenderAndClassHasItsOwnIcon() {
        var paths = testSupport.playerIconPaths()
        // Eleven races by three genders and ten classes, each with one error image.
        compare(paths.length, 11 * 3 + 1 + 10 + 1)
        verify(paths.indexOf("races/races_bloodelf-male.png") >= 0)
        verify(paths.indexOf("races/races_goblin-none.png") >= 0)
        verify(paths.indexOf("classes/classes_deathknight.png") >= 0)
        verify(paths.indexOf("races/races_error.png") >= 0)
        verify(paths.indexOf("classes/classes_error.png") >= 0)
    }
}
