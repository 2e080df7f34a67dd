import QtQuick
import Kestrova

// A ring that fills clockwise from 12 o'clock with the used share `fraction`
// (drawn limited to 0..1) around `label` and the optional `caption`. The fill
// follows the used share: green, then warning from 0.6, caution from 0.75 and
// error from 0.9, unless `fillColor` is given.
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

    readonly property real drawnFraction: Math.max(0, Math.min(1, fraction))
    readonly property color effectiveFill: fillColor !== undefined ? fillColor : usageFillColor(fraction)

    function usageFillColor(share) {
        if (share >= 0.9)
            return ThemeContext.colors.error
        if (share >= 0.75)
            return ThemeContext.status.caution
        if (share >= 0.6)
            return ThemeContext.status.warning
        return ThemeContext.status.successStrong
    }

    implicitWidth: size
    implicitHeight: size

    ProgressArc {
        objectName: "usage-donut-track"
        anchors.fill: parent
        strokeWidth: root.size * 0.1
        startAngle: 0
        spanAngle: 360
        color: root.trackColor !== undefined ? root.trackColor : ThemeContext.appColors.trackWell
    }
    ProgressArc {
        objectName: "usage-donut-fill"
        anchors.fill: parent
        visible: root.drawnFraction > 0
        strokeWidth: root.size * 0.1
        roundCap: true
        startAngle: 0
        spanAngle: root.drawnFraction * 360
        color: root.effectiveFill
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
