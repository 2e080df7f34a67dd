import QtQuick
import QtQuick.Templates as T
import Kestrova

// The sidebar's collapse toggle: a small white disc with a blue chevron, the
// same in both themes.
T.Button {
    id: root

    property bool collapsed: false
    property string tooltip

    implicitWidth: 26
    implicitHeight: 26
    padding: 0
    hoverEnabled: true

    contentItem: Item {
        AppIcon {
            anchors.centerIn: parent
            name: root.collapsed ? "chevron_right" : "chevron_left"
            size: 17
            color: "#2563EB"
        }
    }

    background: Rectangle {
        radius: width / 2
        color: "#FFFFFF"

        BoxShadow {
            anchors.fill: parent
            anchors.margins: -extent
            z: -1
            radius: parent.radius
            shadows: ThemeContext.shadows.toggle
        }
        Rectangle {
            anchors.fill: parent
            radius: parent.radius
            color: "#2563EB"
            opacity: root.pressed ? 0.10 : root.hovered ? 0.08 : 0
        }
    }

    AppToolTip {
        text: root.tooltip !== "" ? root.tooltip : root.collapsed ? "Expand sidebar" : "Collapse sidebar"
        visible: root.hovered
    }
}
