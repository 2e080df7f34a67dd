import QtQuick
import QtQuick.Templates as T
import Kestrova

// A 24 px icon button with a tooltip; `filled` makes it a 40 x 40 tile in
// surfaceContainerHighest with the icon in `primary`. Scales while pressed and
// takes taps on at least 44 x 44.
T.Button {
    id: root

    property string iconName
    property string tooltip
    property bool filled: false

    implicitWidth: 40
    implicitHeight: 40
    padding: filled ? 0 : 8
    hoverEnabled: true
    focusPolicy: Qt.StrongFocus

    containmentMask: TapAreaMask {
        target: root
        minimumSize: ThemeContext.tokens.minTapTarget
    }

    scale: pressed && enabled ? 0.97 : 1.0
    Behavior on scale {
        NumberAnimation { duration: ThemeContext.tokens.pressDuration; easing.type: Easing.OutCubic }
    }

    readonly property color foregroundColor: !enabled
        ? Qt.rgba(ThemeContext.colors.onSurface.r, ThemeContext.colors.onSurface.g, ThemeContext.colors.onSurface.b, 0.38)
        : filled ? ThemeContext.colors.primary : ThemeContext.colors.onSurfaceVariant

    contentItem: Item {
        AppIcon {
            anchors.centerIn: parent
            name: root.iconName
            size: 24
            color: root.foregroundColor
        }
    }

    background: Rectangle {
        radius: root.filled ? ThemeContext.tokens.radiusSmall : width / 2
        color: root.filled ? ThemeContext.colors.surfaceContainerHighest : "transparent"
        border.width: root.visualFocus ? 2 : 0
        border.color: ThemeContext.colors.primary

        StateLayer {
            color: root.foregroundColor
            pressed: root.enabled && root.pressed
            hovered: root.enabled && root.hovered
        }
    }

    AppToolTip {
        text: root.tooltip
        visible: root.hovered && root.tooltip !== ""
    }
}
