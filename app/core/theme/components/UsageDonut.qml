import QtQuick
import Kestrova

// A ring that fills clockwise from 12 o'clock with the used share `fraction`
// (drawn limited to 0..1) around `label` and the optional `caption`. The fill
// follows the used share (usageFillColor) unless `fillColor` is given.
Item {
    id: root

    property real fraction: 0
    property string label
    property string caption
    property real size: 120
    property var trackColor: undefined
    property var fillColor: undefined
    property color labelColor: ThemeContext.colors.onSurface
    property color captionColor: ThemeContext.colors.onSurfaceVariant

    readonly property color effectiveFill: arc.effectiveFill

    implicitWidth: size
    implicitHeight: size

    UsageArc {
        id: arc
        objectName: "usage-donut-arc"
        anchors.fill: parent
        fraction: root.fraction
        fillColor: root.fillColor
        trackColor: root.trackColor
        ringWidth: root.size * 0.1
    }

    Column {
        anchors.centerIn: parent

        AppText {
            objectName: "usage-donut-label"
            anchors.horizontalCenter: parent.horizontalCenter
            role: "titleMedium"
            tabular: true
            text: root.label
            color: root.labelColor
        }
        AppText {
            anchors.horizontalCenter: parent.horizontalCenter
            visible: root.caption !== ""
            role: "labelSmall"
            text: root.caption
            color: root.captionColor
        }
    }
}
