import QtQuick
import Kestrova

// The coloured glyph of a NAS file or folder where no picture of it is shown:
// a square of `size` tinted with its kind's colour, the glyph at `iconSize`,
// and for items of encrypted folders a lock badge over the bottom-right
// corner. Kind colours are the same in both themes. Given an `entry`, the
// type, MIME type, name and encryption come from it; a caller that knows the
// `glyph` and `kindColor` already gives them instead.
Item {
    id: root

    property var entry: undefined
    property string type: entry ? entry.type : "file"
    property string mimeType: entry ? entry.mimeType : ""
    property string name: entry ? entry.name : ""
    property bool encrypted: entry ? entry.storageKind === "e2ee" : false
    property real size: 40
    property real iconSize: 24

    property string glyph: FileControls.kindLook(type, mimeType, name).glyph
    property color kindColor: FileControls.kindLook(type, mimeType, name).color

    implicitWidth: size
    implicitHeight: size

    // One picture a look, shared by every icon of that look.
    GlyphSquare {
        objectName: "file-type-glyph"
        width: root.size
        height: root.size
        radius: 6
        glyph: root.glyph
        color: root.kindColor
        iconSize: root.iconSize
    }

    // Its right and bottom edges stand a fifth of its diameter outside the square.
    Rectangle {
        objectName: "file-type-lock"
        readonly property real diameter: 0.42 * root.size

        visible: root.encrypted
        x: root.size + 0.2 * diameter - diameter
        y: x
        width: diameter
        height: diameter
        radius: diameter / 2
        color: "#334155"
        border.width: 1.5
        border.color: ThemeContext.canvas

        AppIcon {
            anchors.centerIn: parent
            name: "lock"
            size: 0.6 * parent.diameter
            color: "white"
        }
    }
}
