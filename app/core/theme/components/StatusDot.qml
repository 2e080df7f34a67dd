import QtQuick
import Kestrova

// An online or offline dot; on a coloured card (`onHero`) it takes fixed light
// colours that read on the card in both themes. `glow` adds a soft ring.
Rectangle {
    id: root

    property bool online: false
    property bool glow: false
    property real size: 8
    property bool onHero: false

    width: size
    height: size
    radius: size / 2
    color: onHero ? (online ? "#4ADE80" : "#FCA5A5")
                  : (online ? ThemeContext.status.online : ThemeContext.status.offline)

    // The glow: the dot's colour at alpha 0.25, spread 3, no blur.
    Rectangle {
        visible: root.glow
        anchors.fill: parent
        anchors.margins: -3
        z: -1
        radius: width / 2
        color: Qt.rgba(root.color.r, root.color.g, root.color.b, 0.25)
    }
}
