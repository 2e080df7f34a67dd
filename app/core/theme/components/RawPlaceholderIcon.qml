import QtQuick
import Kestrova

// Stands in for a RAW photo whose thumbnail cannot be shown; slate in both themes.
Rectangle {
    color: Qt.rgba(0x64 / 255, 0x74 / 255, 0x8B / 255, 0.15)

    Column {
        anchors.centerIn: parent
        spacing: 2

        AppIcon {
            anchors.horizontalCenter: parent.horizontalCenter
            name: "photo_camera"
            size: 40
            color: "#64748B"
        }
        AppText {
            anchors.horizontalCenter: parent.horizontalCenter
            role: "labelSmall"
            weight: 700
            text: "RAW"
            color: "#64748B"
        }
    }
}
