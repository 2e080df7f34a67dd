import QtQuick
import Kestrova

// The small usage gauge of a disk: a 44 px ring filled by the used share
// `fraction` (undefined while unknown: an empty track and a neutral icon)
// around `icon` in the fill colour.
Item {
    id: root

    property var fraction: undefined
    property string icon
    property real size: 44

    readonly property color effectiveFill: arc.effectiveFill

    implicitWidth: size
    implicitHeight: size

    UsageArc {
        id: arc
        objectName: "usage-ring-arc"
        anchors.fill: parent
        fraction: root.fraction
        ringWidth: root.size * 0.09
    }
    AppIcon {
        objectName: "usage-ring-icon"
        anchors.centerIn: parent
        name: root.icon
        size: 18
        color: arc.effectiveFill
    }
}
