import QtQuick
import QtQuick.Layouts
import QtQuick.Templates as T
import Kestrova
import Kestrova.Features

// The notification list: a header with "Mark all read", then a skeleton while
// loading, the failure with "Retry" while nothing is listed, "No
// notifications", or the entries (the next page loads near the end).
// `closeRequested` asks the enclosing drop-down to close: a row opened another screen.
ColumnLayout {
    id: root

    signal closeRequested()

    objectName: "notifications-panel-body"
    spacing: 8

    function showLockDialog(entry) {
        root.closeRequested()
        Modals.showAppModal(root, lockBody, "Sign out everywhere else?", { payload: entry })
    }

    Component {
        id: lockBody
        LockAccountContent {}
    }

    SectionHeader {
        Layout.fillWidth: true
        Layout.leftMargin: 8
        title: "Notifications"
        action: Component {
            AppTextButton {
                objectName: "notifications-mark-all-read"
                text: "Mark all read"
                enabled: NotificationCentre.unread >= 1
                onClicked: NotificationCentre.markAllRead()
            }
        }
    }

    AppText {
        objectName: "notifications-mark-error"
        Layout.fillWidth: true
        Layout.leftMargin: 8
        visible: NotificationCentre.markError !== ""
        role: "bodySmall"
        text: NotificationCentre.markError
        color: ThemeContext.colors.error
        wrapMode: Text.Wrap
    }

    Item {
        Layout.fillWidth: true
        Layout.fillHeight: true

        Skeleton {
            objectName: "notifications-loading"
            visible: NotificationCentre.isLoading
            anchors.centerIn: parent
            width: parent.width - 32
            shape: "tile"
        }

        EmptyState {
            objectName: "notifications-error"
            anchors.fill: parent
            visible: !NotificationCentre.isLoading && NotificationCentre.error !== ""
                     && NotificationCentre.items.length === 0
            icon: "error_outline"
            title: "Could not load notifications"
            message: NotificationCentre.error
            action: Component {
                PrimaryButton {
                    objectName: "notifications-retry"
                    text: "Retry"
                    onClicked: NotificationCentre.loadInitial()
                }
            }
        }

        EmptyState {
            objectName: "notifications-empty"
            anchors.fill: parent
            visible: !NotificationCentre.isLoading && NotificationCentre.error === ""
                     && NotificationCentre.items.length === 0
            icon: "notifications_none"
            title: "No notifications"
            message: "You're all caught up."
        }

        ListView {
            id: list
            objectName: "notifications-list"
            anchors.fill: parent
            visible: !NotificationCentre.isLoading && NotificationCentre.items.length > 0
            clip: true
            spacing: 2
            model: NotificationCentre.items
            boundsBehavior: Flickable.StopAtBounds

            onContentYChanged: loadMoreNearEnd()
            onContentHeightChanged: loadMoreNearEnd()

            function loadMoreNearEnd() {
                if (visible && NotificationCentre.hasMore && !NotificationCentre.isLoadingMore
                        && contentY + height >= contentHeight - 120)
                    NotificationCentre.loadMore()
            }

            delegate: NotificationTile {
                required property var modelData

                objectName: "notification-" + modelData.id
                width: ListView.view.width
                title: modelData.subject
                body: modelData.body
                timeLabel: modelData.timeLabel
                tone: modelData.tone
                unread: !modelData.read
                tappable: true
                action: modelData.lockAction ? lockButton : null
                onTapped: {
                    // Held first: marking the entry read rebuilds the rows, this one included.
                    const body = root
                    if (NotificationCentre.open(modelData.id))
                        body.closeRequested()
                }

                Component {
                    id: lockButton
                    SecondaryButton {
                        objectName: "notification-lock-" + modelData.id
                        text: "This wasn't me"
                        onClicked: root.showLockDialog({ id: modelData.id, nasId: modelData.nasId })
                    }
                }
            }

            footer: Item {
                width: ListView.view.width
                height: NotificationCentre.isLoadingMore ? 48 : 0
                AppLoadingIndicator {
                    objectName: "notifications-loading-more"
                    anchors.centerIn: parent
                    visible: NotificationCentre.isLoadingMore
                    size: 24
                }
            }

            T.ScrollBar.vertical: AppScrollBar {}
        }
    }
}
