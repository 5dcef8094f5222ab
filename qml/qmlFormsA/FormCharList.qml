import QtQuick 2.15
import "." as This

// Stands in for the character list until it is built: it appears at once and shows nothing.
This.FormA {
    objectName: "FormCharList"
}
