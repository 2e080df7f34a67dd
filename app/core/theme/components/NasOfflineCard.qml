import QtQuick
import Kestrova

// Stands in for a NAS that cannot be reached in the media screens: an icon
// (wifi-off without a network, cloud-off otherwise), the name and a status
// chip, a dot with the status below; a tap unfolds why and what to do.
NasOfflineCardFrame {
    id: root

    property string name

    Column {
        width: parent.width
        spacing: 8

        Row {
            width: parent.width
            spacing: 12

            AppIcon {
                objectName: "nas-offline-icon"
                anchors.verticalCenter: parent.verticalCenter
                name: root.status.hasNetwork ? "cloud_off" : "wifi_off"
                color: root.toneColors.foreground
            }
            AppText {
                anchors.verticalCenter: parent.verticalCenter
                width: parent.width - 24 - chip.width - 2 * parent.spacing
                role: "titleMedium"
                text: root.name
                elide: Text.ElideRight
                maximumLineCount: 1
            }
            StatusChip {
                id: chip
                objectName: "nas-offline-chip"
                anchors.verticalCenter: parent.verticalCenter
                label: root.status.status
                tone: root.status.tone
            }
        }
        Row {
            spacing: 8

            Rectangle {
                anchors.verticalCenter: parent.verticalCenter
                width: 6
                height: 6
                radius: 3
                color: root.toneColors.foreground
            }
            AppText {
                objectName: "nas-offline-status"
                role: "bodySmall"
                text: root.status.status
                color: root.toneColors.foreground
            }
        }
    }
}
