import QtQuick
import Kestrova
import Kestrova.Features

// "/files": every NAS of the account with its drives; a drive opens in the
// files screen. The NAS of the route's "nas" key is scrolled into view.
Item {
    id: root

    property var route: null
    readonly property string focusNasId: route && route.query.nas ? route.query.nas : ""

    objectName: "nas-drives-screen"

    NasDrivesController {
        id: drives
    }

    Rectangle {
        anchors.fill: parent
        color: ThemeContext.canvas
    }

    AppLoadingIndicator {
        anchors.centerIn: parent
        visible: !drives.hasGroups && drives.loading
    }

    Column {
        anchors.centerIn: parent
        width: Math.min(parent.width - 48, 420)
        spacing: 12
        visible: !drives.hasGroups && drives.failed

        AppIcon {
            anchors.horizontalCenter: parent.horizontalCenter
            name: "cloud_off"
            size: 40
            color: ThemeContext.colors.error
        }
        AppText {
            width: parent.width
            horizontalAlignment: Text.AlignHCenter
            wrapMode: Text.Wrap
            color: ThemeContext.colors.error
            text: "Could not load NAS devices. Check your connection and try again."
        }
        AppTextButton {
            objectName: "nas-drives-retry"
            anchors.horizontalCenter: parent.horizontalCenter
            text: "Retry"
            onClicked: drives.refresh()
        }
    }

    EmptyState {
        anchors.fill: parent
        visible: drives.hasGroups && drives.groups.length === 0
        icon: "dns"
        title: "No NAS connected yet"
        message: "Connect a NAS from Discovery to browse its drives."
    }

    AppFlickable {
        id: list
        objectName: "nas-drives-list"
        anchors.fill: parent
        visible: drives.hasGroups && drives.groups.length > 0
        contentHeight: cards.implicitHeight + 48
        clip: true

        Column {
            id: cards
            x: 24
            y: 24
            width: Math.min(list.width - 48, 960)
            spacing: 16

            AppText {
                role: "headlineSmall"
                text: "NAS Servers"
            }
            Repeater {
                model: drives.groups
                NasServerCard {
                    id: card
                    required property var modelData
                    width: cards.width
                    group: modelData
                    onOpenDrive: drive => drives.openDrive(modelData.nasId, drive.id, drive.displayName)
                    Component.onCompleted: if (modelData.nasId === root.focusNasId)
                        Qt.callLater(() => list.contentY = Math.min(card.y + cards.y,
                                                                    Math.max(0, list.contentHeight - list.height)))
                }
            }
        }
    }
}
