import QtQuick
import Kestrova

// The keyboard focus mark of tiles, rows and small buttons: a 2 px `primary`
// outline `gap` outside its parent's box (a negative gap draws it inside),
// following the parent's corner radius.
Rectangle {
    property real gap: 2
    property real baseRadius: 0

    anchors.fill: parent
    anchors.margins: -gap
    radius: baseRadius > 0 ? baseRadius + gap : 0
    color: "transparent"
    border.width: 2
    border.color: ThemeContext.colors.primary
}
