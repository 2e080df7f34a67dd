import QtQuick
import QtQuick.Layouts
import QtQuick.Templates as T
import Kestrova

// The shared frame of the rectangular buttons: it scales the button to 0.97
// while pressed, lifts framed buttons with a shadow (the blue glow while
// hovered), and accepts taps on at least 44 x 44 around the button.
T.Button {
    id: root

    property bool framed: false
    property bool loading: false
    property bool expand: false
    property string iconName
    property real iconSize: 24
    property Component leading: null

    // Resting colours of the inner button; disabled colours are derived.
    property color fillColor: "transparent"
    property color foregroundColor: ThemeContext.colors.primary
    property color restingBorderColor: "transparent"
    property real restingBorderWidth: 0
    // Destructive buttons keep their colours in every state.
    property bool keepColorsWhenDisabled: false
    property real sidePadding: 16

    readonly property bool active: enabled && !loading
    readonly property color effectiveForeground: active || keepColorsWhenDisabled
        ? foregroundColor : disabledColor(0.38)
    readonly property color effectiveFill: active || keepColorsWhenDisabled || fillColor.a === 0
        ? fillColor : disabledColor(0.12)

    function disabledColor(alpha) {
        const c = ThemeContext.colors.onSurface
        return Qt.rgba(c.r, c.g, c.b, alpha)
    }

    checkable: false
    focusPolicy: loading ? Qt.NoFocus : Qt.StrongFocus
    hoverEnabled: true
    Layout.fillWidth: expand

    implicitWidth: Math.max(implicitBackgroundWidth, implicitContentWidth + leftPadding + rightPadding)
    implicitHeight: Math.max(40, implicitContentHeight + topPadding + bottomPadding)
    leftPadding: sidePadding
    rightPadding: sidePadding
    topPadding: 0
    bottomPadding: 0

    // While loading the button has no action: it takes no pointer or key presses.
    containmentMask: TapAreaMask {
        target: root
        active: !root.loading
        minimumSize: ThemeContext.tokens.minTapTarget
    }
    Keys.onPressed: event => event.accepted = root.loading

    scale: pressed && active ? 0.97 : 1.0
    Behavior on scale {
        NumberAnimation { duration: ThemeContext.tokens.pressDuration; easing.type: Easing.OutCubic }
    }

    contentItem: Item {
        implicitWidth: loading ? 24 : row.implicitWidth
        implicitHeight: loading ? 24 : row.implicitHeight

        Row {
            id: row
            anchors.centerIn: parent
            spacing: 8
            visible: !root.loading

            Loader {
                anchors.verticalCenter: parent.verticalCenter
                active: root.leading !== null
                visible: active
                sourceComponent: root.leading
            }
            AppIcon {
                anchors.verticalCenter: parent.verticalCenter
                visible: root.leading === null && root.iconName !== ""
                name: root.iconName
                size: root.iconSize
                color: root.effectiveForeground
            }
            AppText {
                anchors.verticalCenter: parent.verticalCenter
                role: "button"
                text: root.text
                color: root.effectiveForeground
                elide: Text.ElideRight
            }
        }

        ButtonSpinner {
            objectName: "button-spinner"
            anchors.centerIn: parent
            visible: root.loading
            color: root.effectiveForeground
        }
    }

    background: Item {
        implicitHeight: 40

        // The frame's box: surface colour and a shadow that follows hover.
        Rectangle {
            id: frameBox
            anchors.fill: parent
            visible: root.framed
            radius: ThemeContext.tokens.radiusSmall
            color: ThemeContext.colors.surface

            ShadowLayer {
                objectName: "button-shadow"
                visible: root.framed && root.active
                shadows: root.hovered ? ThemeContext.shadows.hero : ThemeContext.shadows.card
                readonly property string kind: !visible ? "none" : root.hovered ? "hero" : "card"
            }
        }

        Rectangle {
            objectName: "button-fill"
            anchors.fill: parent
            radius: ThemeContext.tokens.radiusSmall
            color: root.effectiveFill
            border.width: root.visualFocus ? 2 : root.restingBorderWidth
            border.color: root.visualFocus ? ThemeContext.colors.primary
                : root.active ? root.restingBorderColor : root.disabledColor(0.12)

            Behavior on color {
                ColorAnimation { duration: ThemeContext.tokens.pressDuration; easing.type: Easing.OutCubic }
            }
        }

        // State layer: the foreground colour faintly over the fill while hovered,
        // pressed or focused from the keyboard.
        StateLayer {
            radius: ThemeContext.tokens.radiusSmall
            color: root.foregroundColor
            pressed: root.active && root.pressed
            focused: root.active && root.visualFocus
            hovered: root.active && root.hovered
        }

        // On a filled button the focus border can vanish into the fill, so the
        // focus also shows as a ring just outside the button.
        Rectangle {
            objectName: "button-focus-ring"
            anchors.fill: parent
            anchors.margins: -4
            radius: ThemeContext.tokens.radiusSmall + 4
            color: "transparent"
            visible: root.visualFocus && root.fillColor.a > 0
            border.width: 2
            border.color: ThemeContext.colors.primary
        }
    }
}
