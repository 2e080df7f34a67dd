import QtQuick
import Kestrova

// A 16 px icon on a round veil (the scrim at 0.45), for marks drawn over pictures.
Item {
    id: root

    property string icon
    property color color: "white"

    implicitWidth: 20
    implicitHeight: 20

    Rectangle {
        anchors.fill: parent
        radius: width / 2
        color: Qt.rgba(ThemeContext.colors.scrim.r, ThemeContext.colors.scrim.g, ThemeContext.colors.scrim.b, 0.45)
    }
    AppIcon {
        anchors.centerIn: parent
        name: root.icon
        size: 16
        color: root.color
    }
}
