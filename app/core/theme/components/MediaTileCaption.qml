import QtQuick
import Kestrova

// The caption along the bottom of a media or collection tile: `text` in
// white over a scrim gradient, keeping `rightInset` from the right edge.
Rectangle {
    id: root

    property string text
    property real rightInset: 8

    readonly property color scrim: ThemeContext.colors.scrim

    anchors.left: parent.left
    anchors.right: parent.right
    anchors.bottom: parent.bottom
    height: caption.implicitHeight + 16
    gradient: Gradient {
        GradientStop { position: 0; color: Qt.rgba(root.scrim.r, root.scrim.g, root.scrim.b, 0) }
        GradientStop { position: 1; color: Qt.rgba(root.scrim.r, root.scrim.g, root.scrim.b, 0.6) }
    }

    AppText {
        id: caption
        objectName: "media-tile-caption"
        x: 8
        anchors.bottom: parent.bottom
        anchors.bottomMargin: 6
        width: parent.width - x - root.rightInset
        role: "labelSmall"
        text: root.text
        color: "white"
        elide: Text.ElideRight
        maximumLineCount: 1
    }
}
