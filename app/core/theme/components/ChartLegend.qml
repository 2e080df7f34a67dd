import QtQuick
import Kestrova

// Names the series of a chart: entry i is a dot in palette colour i and its label.
Flow {
    id: root

    property var labels: []

    // 16 px between entries and 4 px between lines: Flow has one spacing for both.
    spacing: 0

    Repeater {
        model: root.labels

        Row {
            required property int index
            required property string modelData
            spacing: 4
            rightPadding: 16
            bottomPadding: 4

            Rectangle {
                objectName: "chart-legend-swatch-" + index
                anchors.verticalCenter: parent.verticalCenter
                width: 8
                height: 8
                radius: 4
                color: {
                    const series = ThemeContext.charts.series
                    return series[index % series.length]
                }
            }
            AppText {
                role: "labelMedium"
                text: modelData
                color: ThemeContext.colors.onSurfaceVariant
            }
        }
    }
}
