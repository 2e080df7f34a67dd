import QtQuick
import Kestrova

// A line chart of `series` ([{ points: [[x, y], …], colorIndex }]) over a
// numeric x axis, `height` high across the full width; `yLabel` writes a
// value tick, `xLabel` an x position. Assistive technology reads it as one
// picture described by `semanticLabel`.
Item {
    id: root

    property var series: []
    property var yLabel
    property var xLabel
    property string semanticLabel

    implicitHeight: 240
    Accessible.role: Accessible.Graphic
    Accessible.name: semanticLabel

    LineChartPainter {
        objectName: "line-chart-painter"
        anchors.fill: parent
        series: root.series
        yLabel: root.yLabel
        xLabel: root.xLabel
    }
}
