import QtQuick
import QtQuick.Templates as T
import Kestrova

// A bordered card (corner radius 12) around its content. A `tappable` card
// fills with the hover colour while the pointer is over it and emits `tapped`;
// an explicit `color` stays as it is. Controls inside the card keep their own
// presses.
T.AbstractButton {
    id: root

    property bool tappable: false
    property bool elevated: false
    property var color: undefined
    property color borderColor: ThemeContext.colors.outlineVariant
    property real borderWidth: 1
    default property alias content: holder.data

    // Keyboard focus shows like the pointer over it.
    readonly property bool hovering: tappable && (hovered || visualFocus)
    // The colour the card moves to (the box animates toward it over 120 ms).
    readonly property color fillColor: color !== undefined ? color
        : hovering ? ThemeContext.appColors.hover : ThemeContext.colors.surface

    signal tapped()

    padding: 16
    hoverEnabled: tappable
    focusPolicy: tappable ? Qt.StrongFocus : Qt.NoFocus
    implicitWidth: Math.max(implicitBackgroundWidth + leftInset + rightInset,
                            implicitContentWidth + leftPadding + rightPadding)
    implicitHeight: Math.max(implicitBackgroundHeight + topInset + bottomInset,
                             implicitContentHeight + topPadding + bottomPadding)

    onClicked: if (tappable) tapped()

    contentItem: Item {
        id: holder
        implicitWidth: childrenRect.x + childrenRect.width
        implicitHeight: childrenRect.y + childrenRect.height
    }

    background: Rectangle {
        radius: ThemeContext.tokens.radiusLarge
        color: root.fillColor
        border.width: root.borderWidth
        border.color: root.borderColor
        Behavior on color {
            ColorAnimation { duration: ThemeContext.tokens.pressDuration; easing.type: Easing.OutCubic }
        }

        ShadowLayer {
                        shadows: root.elevated ? ThemeContext.shadows.card : ThemeContext.shadows.sm
        }

        HoverHandler {
            enabled: root.tappable
            cursorShape: Qt.PointingHandCursor
        }
    }
}
