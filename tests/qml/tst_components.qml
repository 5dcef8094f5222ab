import QtQuick 2.15
import QtTest 1.2
import Design 1.0
import Keyboard 1.0
import Utils 1.0
import "qrc:/qml" as Root
import "qrc:/qml/My" as My

// The shared components and the helpers of the singletons.
TestCase {
    id: testCase

    name: "Components"
    when: windowShown
    // A test case is hidden by default, and so would be every component made inside it.
    visible: true
    width: 400
    height: 400

    Component {
        id: platformDepended

        Root.PlatformDepended {
            mobile: Item { objectName: "mobile" }
            desktop: Item { objectName: "desktop" }
        }
    }
    Component {
        id: tabletVariant

        Item {
        }
    }
    Component {
        id: androidVariant

        Item {
        }
    }
    Component {
        id: iosVariant

        Item {
        }
    }
    Component {
        id: keyboardShadow

        Root.KeyboardShadow {
        }
    }
    Component {
        id: dotsWaiter

        Root.GrayDotsWaiter {
        }
    }
    Component {
        id: phoneStatusBar

        // As wide as the window on the sign-in form.
        Item {
            readonly property alias bar: bar

            width: Math.round(250 * dp)
            height: 21 * dp

            Root.CustomStatusBar {
                id: bar
            }
        }
    }
    Component {
        id: statusBar

        Root.CustomStatusBar {
        }
    }
    Component {
        id: label

        My.Label {
            text: "<a href=\"https://example.org/\">site</a>"
        }
    }

    function test_platformDependedBuildsTheDesktopVariantHere() {
        var loader = createTemporaryObject(platformDepended, testCase)
        verify(loader.isReady)
        compare(loader.item.objectName, "desktop")
    }

    function test_platformChoice_data() {
        var android = { "isAndroid": true, "isIos": false, "isMobile": true }
        var ios = { "isAndroid": false, "isIos": true, "isMobile": true }
        var desktop = { "isAndroid": false, "isIos": false, "isMobile": false }
        return [
                    { "tag": "android, only mobile and desktop", "os": android, "tablet": false, "all": false, "expected": "mobile" },
                    { "tag": "ios, only mobile and desktop", "os": ios, "tablet": false, "all": false, "expected": "mobile" },
                    { "tag": "tablet, only mobile and desktop", "os": ios, "tablet": true, "all": false, "expected": "mobile" },
                    { "tag": "desktop that counts as a tablet", "os": desktop, "tablet": true, "all": true, "expected": "desktop" },
                    { "tag": "android, all given", "os": android, "tablet": true, "all": true, "expected": "android" },
                    { "tag": "ios, all given", "os": ios, "tablet": true, "all": true, "expected": "ios" },
                    { "tag": "tablet without its own platform variant", "os": { "isAndroid": false, "isIos": false, "isMobile": true }, "tablet": true, "all": true, "expected": "tablet" }
                ]
    }

    function test_platformChoice(data) {
        var loader = createTemporaryObject(platformDepended, testCase)
        if (data.all) {
            loader.tablet = tabletVariant
            loader.android = androidVariant
            loader.ios = iosVariant
        }
        var chosen = loader.componentFor(data.os, data.tablet)
        var expected = { "mobile": loader.mobile, "desktop": loader.desktop,
                         "tablet": loader.tablet, "android": loader.android, "ios": loader.ios }
        verify(chosen === expected[data.expected], data.expected)
    }

    function test_grayDotsStartAgainWhenShownAgain() {
        var dots = createTemporaryObject(dotsWaiter, testCase)
        compare(dots.status, AnimatedImage.Ready)
        compare(dots.width, 40 * dp)
        compare(dots.height, dots.width * dots.implicitHeight / dots.implicitWidth)
        verify(dots.frameCount > 1)
        tryVerify(function () { return dots.currentFrame > 0 }, testSupport.scaledWait(5000))
        dots.visible = false
        dots.visible = true
        compare(dots.currentFrame, 0)
    }

    function test_statusBarLooks_data() {
        return [
                    { "tag": "normal", "isError": false, "top": Design.color.midlightGray1, "bottom": Design.color.midlightGray2, "line": Design.color.borderMidLightGray },
                    { "tag": "error", "isError": true, "top": Design.color.darkRed1, "bottom": Design.color.darkRed2, "line": Design.color.borderDarkRed }
                ]
    }

    function test_statusBarLooks(data) {
        var bar = createTemporaryObject(statusBar, testCase, { "isError": data.isError, "text": "x" })
        compare(bar.height, 21 * dp)
        compare(bar.width, testCase.width)
        var stops = bar.gradient.stops
        compare(stops.length, 2)
        compare(stops[0].position, 0)
        compare(stops[0].color, data.top)
        compare(stops[1].position, 1)
        compare(stops[1].color, data.bottom)
        compare(bar.children[0].color, data.line)
        compare(bar.children[0].height, 1 * dp)
    }

    function test_statusTextFitsTheLine_data() {
        return [
                    { "tag": "short: one line", "text": "Выберите мир", "lines": 1 },
                    { "tag": "longest Russian error: two lines", "text": "Ошибка авторизации: версия игры не поддерживается", "lines": 2 },
                    { "tag": "long Russian error: two lines", "text": "Ошибка авторизации: аккаунт уже используется", "lines": 2 },
                    { "tag": "an error that says what to check", "text": "World server does not speak build 12340: check the game build", "lines": 2 }
                ]
    }

    function test_statusTextFitsTheLine(data) {
        var bar = createTemporaryObject(phoneStatusBar, testCase).bar
        bar.setErrorText(data.text)
        var label = findChild(bar, "statusText")
        compare(label.text, data.text)
        tryVerify(function () { return label.contentWidth > 0 }, testSupport.scaledWait(5000))
        verify(!label.truncated)
        verify(label.contentWidth <= label.width)
        compare(label.lineCount, data.lines)
        // Read at the line's own size, a long text on a second line; the size drawn is the
        // nearest whole pixel size.
        fuzzyCompare(label.fontInfo.pointSize, 7 * sp, 0.5)
        // The bar holds every line below its top line.
        if (data.lines === 1)
            compare(bar.height, 21 * dp)
        verify(label.y >= 1 * dp, label.y)
        verify(label.y + label.contentHeight <= bar.height, label.y + label.contentHeight)
    }

    function test_keyboardFollower_data() {
        return [
                    { "tag": "ios hidden: bottom of the available area", "ios": true, "visible": false, "rectY": 0, "expected": 700 },
                    { "tag": "ios hidden, stale rectangle", "ios": true, "visible": false, "rectY": 900, "expected": 700 },
                    { "tag": "ios shown: the keyboard's top", "ios": true, "visible": true, "rectY": 420, "expected": 420 },
                    { "tag": "no keyboard: the holder's bottom", "ios": false, "visible": false, "rectY": 0, "expected": 300 },
                    { "tag": "other keyboard shown", "ios": false, "visible": true, "rectY": 250, "expected": 250 }
                ]
    }

    function test_keyboardFollower(data) {
        compare(Keyboard.followerY(data.ios, data.visible, data.rectY, 700, 300), data.expected)
    }

    function test_keyboardShadowSitsAtTheBottomOnTheDesktop() {
        var holder = createTemporaryObject(keyboardShadow, testCase)
        verify(holder.item !== null)
        compare(holder.y, testCase.height)
    }

    function test_aspectHelpers() {
        var image = { "implicitWidth": 120, "implicitHeight": 30, "width": 40, "height": 20 }
        compare(Utils.imageHeightPreserveAspectFit(image), 10)
        compare(Utils.imageHeightPreserveAspectFit(image, 80), 20)
        compare(Utils.imageWidthPreserveAspectFit(image), 80)
        compare(Utils.imageWidthPreserveAspectFit(image, 3), 12)
        compare(Utils.imageHeightPreserveAspectFit({ "implicitWidth": 0, "implicitHeight": 0, "width": 5 }), 0)
    }

    function test_onlyWebAddressesAreOpened_data() {
        return [
                    { "tag": "http", "url": "http://example.org/a?b=1", "opened": true },
                    { "tag": "https, upper case", "url": "HTTPS://example.org/", "opened": true },
                    { "tag": "file", "url": "file:///etc/passwd", "opened": false },
                    { "tag": "script", "url": "javascript:alert(1)", "opened": false },
                    { "tag": "mail", "url": "mailto:a@example.org", "opened": false },
                    { "tag": "no host", "url": "http:/example.org", "opened": false },
                    { "tag": "leading blank", "url": " https://example.org/", "opened": false },
                    { "tag": "empty", "url": "", "opened": false }
                ]
    }

    function test_onlyWebAddressesAreOpened(data) {
        testSupport.clearOpenedUrls()
        Utils.openUrlExternally(data.url)
        compare(testSupport.openedUrls().length, data.opened ? 1 : 0)
    }

    function test_labelOpensItsLinksThroughTheHelper() {
        var item = createTemporaryObject(label, testCase)
        testSupport.clearOpenedUrls()
        item.linkActivated("https://example.org/")
        item.linkActivated("file:///etc/passwd")
        compare(testSupport.openedUrls(), ["https://example.org/"])
    }
}
