import QtQuick
import Kestrova

// Fills a drop region while files are dragged over it.
Rectangle {
    anchors.fill: parent
    radius: ThemeContext.tokens.radiusLarge
    color: Qt.rgba(ThemeContext.colors.primaryContainer.r, ThemeContext.colors.primaryContainer.g,
                   ThemeContext.colors.primaryContainer.b, 0.6)
    border.width: 2
    border.color: ThemeContext.colors.primary

    Column {
        anchors.centerIn: parent
        spacing: 8

        AppIcon {
            anchors.horizontalCenter: parent.horizontalCenter
            name: "upload"
            size: 40
            color: ThemeContext.colors.primary
        }
        AppText {
            anchors.horizontalCenter: parent.horizontalCenter
            role: "titleMedium"
            text: "Drop to upload"
            color: ThemeContext.colors.primary
        }
    }
}
