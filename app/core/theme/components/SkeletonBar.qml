import QtQuick

// One bar of a loading skeleton: a rounded box with a horizontal gradient
// track, highlight, track (at 0.1, 0.5 and 0.9 of a bar width) that is moved
// sideways by `shift`, (2 * progress - 1) times the bar's width, so the
// highlight sweeps from one bar width left to one bar width right during every
// cycle. The gradient is the box's own on the scene graph: its stops are the
// moved gradient cut to the bar, so nothing is painted in software.
Rectangle {
    id: root

    property real progress: 0
    property color trackColor
    property color highlightColor
    readonly property real shift: (2 * progress - 1) * width

    // The moved gradient's colour at a point of the bar (0 left, 1 right);
    // beyond its outer stops it keeps their colour.
    function colorAt(position) {
        const t = position - (2 * progress - 1)
        if (t <= 0.1 || t >= 0.9)
            return trackColor
        const f = t < 0.5 ? (t - 0.1) / 0.4 : (0.9 - t) / 0.4
        return Qt.rgba(trackColor.r + (highlightColor.r - trackColor.r) * f,
                       trackColor.g + (highlightColor.g - trackColor.g) * f,
                       trackColor.b + (highlightColor.b - trackColor.b) * f,
                       trackColor.a + (highlightColor.a - trackColor.a) * f)
    }
    // Where a stop of the moved gradient lies on the bar, held to its ends.
    function stopAt(offset) {
        return Math.max(0, Math.min(1, offset + 2 * progress - 1))
    }

    gradient: Gradient {
        orientation: Gradient.Horizontal
        GradientStop { position: 0; color: root.colorAt(0) }
        GradientStop { position: root.stopAt(0.1); color: root.colorAt(root.stopAt(0.1)) }
        GradientStop { position: root.stopAt(0.5); color: root.colorAt(root.stopAt(0.5)) }
        GradientStop { position: root.stopAt(0.9); color: root.colorAt(root.stopAt(0.9)) }
        GradientStop { position: 1; color: root.colorAt(1) }
    }
}
