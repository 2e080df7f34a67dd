import QtQuick
import QtQuick.Templates as T
import Kestrova

// A round icon button: `primary` with a floating glow when `filled`, else a
// surface disc with the card shadow. `showBadge` adds a badge dot at the top right.
T.Button {
    id: root

    property string iconName
    property string tooltip
    property bool filled: false
    property bool showBadge: false
    property real diameter: 40
    property real iconSize: 24

    implicitWidth: diameter
    implicitHeight: diameter
    padding: 0
    hoverEnabled: true

    contentItem: Item {
        AppIcon {
            anchors.centerIn: parent
            name: root.iconName
            size: root.iconSize
            color: root.filled ? ThemeContext.colors.onPrimary : ThemeContext.colors.onSurfaceVariant
            Behavior on color { ColorAnimation { duration: ThemeContext.tokens.changeDuration } }
        }
    }

    background: Rectangle {
        radius: width / 2
        color: root.filled ? ThemeContext.colors.primary : ThemeContext.colors.surface
        Behavior on color { ColorAnimation { duration: ThemeContext.tokens.changeDuration } }

        ShadowLayer {
                        shadows: root.filled ? ThemeContext.shadows.floating : ThemeContext.shadows.card
        }
        StateLayer {
            color: root.filled ? ThemeContext.colors.onPrimary : ThemeContext.colors.onSurfaceVariant
            pressed: root.pressed
            hovered: root.hovered
        }
    }

    Rectangle {
        objectName: "round-icon-button-badge-dot"
        visible: root.showBadge
        width: 8
        height: 8
        radius: 4
        x: root.width - 4 - width
        y: 4
        color: ThemeContext.status.badge
        border.width: 1.5
        border.color: ThemeContext.colors.surface
        enabled: false
    }

    AppToolTip {
        text: root.tooltip
        visible: root.hovered && root.tooltip !== ""
    }
}
