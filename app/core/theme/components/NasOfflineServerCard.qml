import QtQuick
import Kestrova

// Stands in for a NAS that cannot be reached in the file browser's list of
// NASes: a server tile, the name over a dot and the status, and a status chip;
// a tap unfolds why and what to do.
NasOfflineCardFrame {
    id: root

    property string name

    Row {
        width: parent.width
        spacing: 12

        Rectangle {
            anchors.verticalCenter: parent.verticalCenter
            width: 40
            height: 40
            radius: ThemeContext.tokens.radiusSmall
            color: ThemeContext.colors.surface

            AppIcon {
                anchors.centerIn: parent
                name: "dns"
                color: root.toneColors.foreground
            }
        }
        Column {
            anchors.verticalCenter: parent.verticalCenter
            width: parent.width - 40 - chip.width - 2 * parent.spacing
            spacing: 2

            AppText {
                width: parent.width
                role: "titleMedium"
                text: root.name
                elide: Text.ElideRight
                maximumLineCount: 1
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
        StatusChip {
            id: chip
            objectName: "nas-offline-chip"
            anchors.verticalCenter: parent.verticalCenter
            label: root.status.status
            tone: root.status.tone
        }
    }
}
