import QtQuick
import Kestrova

// An indeterminate circular progress indicator in `primary`; with `size`, it
// sits in a square of that side.
Item {
    id: root

    property real size: 0
    property color color: ThemeContext.colors.primary
    property real strokeWidth: 4

    readonly property real side: size > 0 ? size : 36
    implicitWidth: side
    implicitHeight: side

    ProgressArc {
        id: arc
        anchors.centerIn: parent
        width: root.side
        height: root.side
        color: root.color
        strokeWidth: root.strokeWidth
        spanAngle: 270

        RotationAnimator on rotation {
            from: 0
            to: 360
            duration: 1000
            loops: Animation.Infinite
            running: root.visible
        }
    }
}
