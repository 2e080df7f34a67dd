import QtQuick
import QtQuick.Layouts
import QtQuick.Templates as T
import Kestrova

// One row of a notification or activity list: an icon of the tone, the title
// (bolder while `unread`) over the body and an optional `action`, and the time
// with a dot while unread. Unread rows sit on a faint surface. A `tappable`
// row takes the focus and emits `tapped` on a tap, Space or Enter.
T.Control {
    id: root

    property string title
    property string body
    property string timeLabel
    property string tone: "neutral"
    property bool unread: false
    property bool tappable: false
    property Component action: null

    signal tapped()

    readonly property string toneIcon: ({
        neutral: "notifications",
        success: "check_circle",
        warning: "warning",
        info: "info",
        danger: "error",
        accent: "info",
        direct: "lock"
    })[tone] || "notifications"

    padding: 16
    hoverEnabled: tappable
    focusPolicy: tappable ? Qt.StrongFocus : Qt.NoFocus
    implicitWidth: implicitContentWidth + leftPadding + rightPadding
    implicitHeight: implicitContentHeight + topPadding + bottomPadding

    Keys.onPressed: event => {
        if (tappable && (event.key === Qt.Key_Space || event.key === Qt.Key_Return || event.key === Qt.Key_Enter)) {
            event.accepted = true
            tapped()
        }
    }

    TapHandler {
        id: tap
        enabled: root.tappable
        onTapped: root.tapped()
    }
    HoverHandler {
        enabled: root.tappable
        cursorShape: Qt.PointingHandCursor
    }

    contentItem: RowLayout {
        spacing: 12

        IconAvatar {
            objectName: "notification-tile-icon"
            Layout.alignment: Qt.AlignTop
            icon: root.toneIcon
            color: ThemeContext.tones[root.tone].foreground
            size: 40
            iconSize: 24
        }

        ColumnLayout {
            Layout.fillWidth: true
            spacing: 2

            AppText {
                objectName: "notification-tile-title"
                Layout.fillWidth: true
                role: "titleSmall"
                weight: root.unread ? 700 : 600
                text: root.title
                wrapMode: Text.Wrap
            }
            AppText {
                Layout.fillWidth: true
                visible: text !== ""
                role: "bodySmall"
                text: root.body
                color: ThemeContext.colors.onSurfaceVariant
                wrapMode: Text.Wrap
            }
            Loader {
                Layout.topMargin: 8
                active: root.action !== null
                visible: active
                sourceComponent: root.action
            }
        }

        Row {
            Layout.alignment: Qt.AlignTop
            spacing: 6

            AppText {
                anchors.verticalCenter: parent.verticalCenter
                role: "labelSmall"
                text: root.timeLabel
                color: ThemeContext.colors.onSurfaceVariant
            }
            Rectangle {
                objectName: "notification-tile-dot"
                anchors.verticalCenter: parent.verticalCenter
                visible: root.unread
                width: 8
                height: 8
                radius: 4
                color: ThemeContext.colors.primary
            }
        }
    }

    background: Rectangle {
        objectName: "notification-tile-background"
        radius: ThemeContext.tokens.radiusSmall
        color: root.unread ? ThemeContext.colors.surfaceContainerHighest : "transparent"
        border.width: root.visualFocus ? 2 : 0
        border.color: ThemeContext.colors.primary

        StateLayer {
            color: ThemeContext.colors.onSurface
            pressed: tap.pressed
            hovered: root.tappable && root.hovered
        }
    }
}
