import QtQuick
import Kestrova

// The small tab at the top edge that opens the report sheet; dragged sideways
// it moves along the edge.
Rectangle {
    id: root

    required property var theme

    signal tapped()
    signal dragged(real dx)
    signal dragFinished()

    objectName: "kestrova_bugreport.pullTab"
    width: theme.tabWidth
    height: theme.tabHeight
    color: theme.primary
    radius: theme.smallRadius
    Accessible.role: Accessible.Button
    Accessible.name: "Report a bug"

    // Square top corners: only the lower ones are rounded.
    Rectangle {
        width: parent.width
        height: parent.radius
        color: parent.color
    }

    AppIcon {
        anchors.centerIn: parent
        name: "keyboard_arrow_down"
        size: root.theme.iconSize
        color: root.theme.onPrimary
    }

    MouseArea {
        property real pressX: 0
        property bool moved: false

        anchors.fill: parent
        cursorShape: Qt.PointingHandCursor
        onPressed: mouse => { pressX = mapToItem(null, mouse.x, 0).x; moved = false }
        onPositionChanged: mouse => {
            const x = mapToItem(null, mouse.x, 0).x
            if (Math.abs(x - pressX) > 2) {
                moved = true
                root.dragged(x - pressX)
                pressX = x
            }
        }
        onReleased: moved ? root.dragFinished() : root.tapped()
    }
}
