import QtQuick
import Kestrova

// A white caption on a dark veil (the scrim at 0.6), such as a subtitle line.
Rectangle {
    id: root

    property alias text: label.text

    implicitWidth: label.implicitWidth + 16
    implicitHeight: label.implicitHeight + 8
    radius: 6
    color: Qt.rgba(ThemeContext.colors.scrim.r, ThemeContext.colors.scrim.g, ThemeContext.colors.scrim.b, 0.6)

    AppText {
        id: label
        anchors.centerIn: parent
        width: Math.min(implicitWidth, root.width - 16)
        role: "titleMedium"
        color: "white"
        horizontalAlignment: Text.AlignHCenter
        wrapMode: Text.Wrap
    }
}
