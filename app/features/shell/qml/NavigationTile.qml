import QtQuick
import QtQuick.Templates as T
import Kestrova

// One entry of the sidebar: icon and label when expanded, the icon alone with
// the label as tooltip on the rail.
T.AbstractButton {
    id: root

    property string iconName
    property string label
    property bool expanded: true
    property bool selected: false

    implicitHeight: 44
    hoverEnabled: true
    focusPolicy: Qt.StrongFocus

    background: Rectangle {
        radius: ThemeContext.tokens.radiusSmall
        color: root.selected ? ThemeContext.colors.primaryContainer : "transparent"
        StateLayer {
            color: ThemeContext.colors.onSurface
            pressed: root.pressed
            hovered: root.hovered && !root.selected
        }
        Rectangle {
            anchors.fill: parent
            anchors.margins: -2
            radius: parent.radius + 2
            color: "transparent"
            visible: root.visualFocus
            border.width: 2
            border.color: ThemeContext.colors.primary
        }
    }

    contentItem: Item {
        readonly property color tint: root.selected ? ThemeContext.colors.onPrimaryContainer
                                                    : ThemeContext.colors.onSurfaceVariant
        AppIcon {
            id: icon
            x: root.expanded ? 12 : (parent.width - width) / 2
            anchors.verticalCenter: parent.verticalCenter
            name: root.iconName
            size: 22
            color: parent.tint
        }
        AppText {
            anchors.left: icon.right
            anchors.leftMargin: 12
            anchors.right: parent.right
            anchors.rightMargin: 8
            anchors.verticalCenter: parent.verticalCenter
            visible: root.expanded
            role: "labelLarge"
            text: root.label
            color: parent.tint
            elide: Text.ElideRight
            maximumLineCount: 1
        }
    }

    AppToolTip {
        text: root.label
        visible: !root.expanded && root.hovered
    }
}
