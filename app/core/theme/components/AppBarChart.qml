import QtQuick
import Kestrova

// Bars side by side per category: `groups` holds one list of values per
// category, value k in palette colour k. `compact` bars shrink to fit and
// only the first and last categories are labelled. Assistive technology
// reads it as one picture described by `semanticLabel`.
Item {
    id: root

    property var groups: []
    property bool compact: false
    property var yLabel
    property var xLabel
    property string semanticLabel

    implicitHeight: 240
    Accessible.role: Accessible.Graphic
    Accessible.name: semanticLabel

    BarChartPainter {
        objectName: "bar-chart-painter"
        anchors.fill: parent
        groups: root.groups
        compact: root.compact
        yLabel: root.yLabel
        xLabel: root.xLabel
    }
}
