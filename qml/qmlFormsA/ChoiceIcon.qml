import QtQuick 2.15
import QtQuick.Layouts 1.15
import Utils 1.0

// A small picture in a list entry: 25 dp wide and as high as its aspect makes it, 25 dp until it
// has loaded.
Image {
    Layout.preferredWidth: 25 * dp
    Layout.preferredHeight: Utils.imageHeightPreserveAspectFit(this, 25 * dp) || 25 * dp
    sourceSize.width: 50 * dp
    fillMode: Image.PreserveAspectFit
    smooth: true
}
