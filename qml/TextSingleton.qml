pragma Singleton
import QtQuick 2.15

// A text with the default font: components take its implicit height as the unit of sizes that
// follow the font.
Text {
}
