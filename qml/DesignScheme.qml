pragma Singleton
import QtQuick 2.15

// The palette of the interface.
QtObject {
    readonly property QtObject color: QtObject {
        readonly property color dialogGray: "#F0F0F0"
        readonly property color midlightGray1: gray200
        readonly property color midlightGray2: "#ccc"
        readonly property color basicGray: gray500
        readonly property color darkRed1: "#FF7D60"
        readonly property color darkRed2: "#CC624D"
        readonly property color blackText: "#161616"
        readonly property color darkGrayText: "#333"
        readonly property color shadowOnMidLightGray: Qt.darker("darkgray", 1.1)
        readonly property color shadowOnGrayDark: gray900
        readonly property color shadowOnGray: gray800
        readonly property color shadowOnGrayLight: gray700
        readonly property color borderMidLightGray: "#999"
        readonly property color borderDarkRed: "#99493A"
        readonly property color blueDark: "#4477BB"
        readonly property color blue: "#56A8EC"
        readonly property color blueLight1: "#67B8FA"
        readonly property color blueLight2: "#52A5E8"
        readonly property color blueLightLight: "#8CB6D8"
        readonly property color btnGrayLight1: "#E4E4E4"
        readonly property color btnGrayLight2: "#FDFDFD"

        // The material design grey palette.
        readonly property color gray50: "#fafafa"
        readonly property color gray100: "#f5f5f5"
        readonly property color gray200: "#eeeeee"
        readonly property color gray300: "#e0e0e0"
        readonly property color gray400: "#bdbdbd"
        readonly property color gray500: "#9e9e9e"
        readonly property color gray600: "#757575"
        readonly property color gray700: "#616161"
        readonly property color gray800: "#424242"
        readonly property color gray900: "#212121"
        readonly property color gray1000: "#000000"
        readonly property color blueA100: "#a6baff"
        readonly property color blueA200: "#6889ff"
        readonly property color blueA400: "#4d73ff"
        readonly property color blueA700: "#4d69ff"
        readonly property color indigoA100: "#8c9eff"
        readonly property color indigoA200: "#536dfe"
        readonly property color indigoA400: "#3d5afe"
        readonly property color indigoA700: "#304ffe"
    }
}
