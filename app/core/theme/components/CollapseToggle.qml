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

        ShadowLayer {
                        shadows: ThemeContext.shadows.toggle
        }
        StateLayer {
            color: "#2563EB"
            pressed: root.pressed
            hovered: root.hovered
        }
    }

    AppToolTip {
        text: root.tooltip !== "" ? root.tooltip : root.collapsed ? "Expand sidebar" : "Collapse sidebar"
        visible: root.hovered
    }
}
