import QtQuick
import Kestrova

// A tinted icon disc, or with `rounded` a tile with corners of `radius`.
Item {
    id: root

    property string icon
    property color color: ThemeContext.colors.primary
    property bool rounded: false
    property real size: 40
    property real iconSize: 24
    property real radius: 8

    implicitWidth: size
    implicitHeight: size

    Rectangle {
        anchors.fill: parent
        radius: root.rounded ? root.radius : width / 2
        color: Qt.rgba(root.color.r, root.color.g, root.color.b, 0.12)
    }
    AppIcon {
        anchors.centerIn: parent
        name: root.icon
        size: root.iconSize
        color: root.color
    }
}
