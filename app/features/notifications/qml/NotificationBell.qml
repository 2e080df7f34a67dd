import QtQuick
import QtQuick.Templates as T
import Kestrova
import Kestrova.Features

// The bell of the top bar with the unread count, and the drop-down (360 x 420,
// 4 below the bell) that holds the notification list. Pressing the bell while
// the list is open closes it; otherwise it reloads the list and opens it.
Item {
    id: root

    objectName: "notification-bell"
    implicitWidth: bell.implicitWidth
    implicitHeight: bell.implicitHeight

    function openPanel() {
        NotificationCentre.loadInitial()
        panel.open()
    }

    AppIconButton {
        id: bell
        objectName: "notification-bell-button"
        iconName: "notifications_none"
        tooltip: "Notifications"
        onClicked: panel.opened || panel.visible ? panel.close() : root.openPanel()
    }

    AppBadge {
        objectName: "notification-bell-badge"
        count: NotificationCentre.unread
        x: bell.width - width / 2 - 6
        y: 2
    }

    Connections {
        target: NotificationCentre
        function onPanelRequested() {
            if (!panel.visible)
                panel.open()
        }
    }

    T.Popup {
        id: panel
        objectName: "notifications-panel"
        x: root.width - width
        y: root.height + 4
        width: 360
        height: 420
        padding: 8
        focus: true
        closePolicy: T.Popup.CloseOnEscape | T.Popup.CloseOnPressOutsideParent

        contentItem: NotificationsPanelBody {
            onCloseRequested: panel.close()
        }

        background: Rectangle {
            radius: ThemeContext.tokens.radiusSmall
            color: ThemeContext.colors.surfaceContainerHigh
            border.width: 1
            border.color: ThemeContext.colors.outlineVariant

            ShadowLayer {
                shadows: ThemeContext.shadows.overlay
            }
        }

        enter: Transition {
            NumberAnimation { property: "opacity"; from: 0; to: 1; duration: ThemeContext.tokens.pressDuration; easing.type: Easing.OutCubic }
        }
        exit: Transition {
            NumberAnimation { property: "opacity"; from: 1; to: 0; duration: ThemeContext.tokens.pressDuration }
        }
    }
}
