import QtQuick
import Kestrova

// The theme gallery's sections of the charts, gauges and statistics, with
// sample figures.
Column {
    id: root

    objectName: "gallery-chart-controls"

    readonly property var days: ["Mon", "Tue", "Wed", "Thu", "Fri", "Sat", "Sun"]

    GallerySection {
        title: "Charts"

        AppLineChart {
            objectName: "gallery-line-chart"
            width: parent.width
            height: 240
            semanticLabel: "Storage used and CPU temperature over the last week"
            series: [
                { points: [[0, 42], [1, 44], [2, 47], [3, 45], [4, 51], [5, 55], [6, 58]], colorIndex: 0 },
                { points: [[0, 38], [1, 36], [2, 41], [3, 39], [4, 37], [5, 40], [6, 42]], colorIndex: 1 }
            ]
            yLabel: value => value + ""
            xLabel: index => root.days[index] || ""
        }
        ChartLegend {
            width: parent.width
            labels: ["Storage used (%)", "CPU temperature (°C)"]
        }
        AppBarChart {
            objectName: "gallery-bar-chart"
            width: parent.width
            height: 240
            semanticLabel: "Uploads, downloads and deletes per day"
            groups: [[12, 5, 1], [30, 12, 0], [18, 22, 3], [44, 9, 2], [25, 31, 6], [8, 4, 0], [16, 10, 1]]
            yLabel: value => value + ""
            xLabel: index => root.days[index]
        }
        ChartLegend {
            width: parent.width
            labels: ["Uploads", "Downloads", "Deletes"]
        }
        AppBarChart {
            objectName: "gallery-bar-chart-compact"
            width: parent.width
            height: 200
            compact: true
            semanticLabel: "Uploads and downloads over 30 days"
            groups: Array.from({ length: 30 }, (_, i) => [(i * 7) % 23 + 2, (i * 5) % 17])
            yLabel: value => value + ""
            xLabel: index => "Day " + (index + 1)
        }
    }

    GallerySection {
        title: "Statistics"

        StatStrip {
            objectName: "gallery-stat-strip"
            width: Math.min(parent.width, 640)
            items: [
                { icon: "memory", label: "CPU", value: "23%", tone: "primary", progress: 0.23 },
                { icon: "storage", label: "Memory", value: "5.1 / 8 GB", tone: "secondary", progress: 0.64 },
                { icon: "swap_vert", label: "Network", value: "12.4 MB/s", tone: "success" },
                { icon: "schedule", label: "Uptime", value: "14 d 6 h", tone: "warning" }
            ]
        }
        Flow {
            width: parent.width
            spacing: 16

            StatTile {
                width: 220
                iconName: "cloud_download"
                label: "Downloads"
                value: "312"
                caption: "this week"
                progress: 0.42
                status: "Healthy"
                statusColor: ThemeContext.status.success
            }
            StatTile {
                width: 220
                iconName: "share"
                label: "Shared links opened"
                value: "18,402,115,773"
                trend: "−3%"
            }
            Row {
                spacing: 16
                UsageRing { anchors.verticalCenter: parent.verticalCenter; fraction: 0.42; icon: "storage" }
                UsageRing { anchors.verticalCenter: parent.verticalCenter; fraction: 0.81; icon: "storage" }
                UsageRing { anchors.verticalCenter: parent.verticalCenter; fraction: 0.97; icon: "storage" }
                UsageRing { anchors.verticalCenter: parent.verticalCenter; icon: "help_outline" }
            }
        }
        SpaceSummary {
            width: Math.min(parent.width, 640)
            neededBytes: 24000000000
            freeBytes: 16000000000
            destinationLabel: "Drive D"
            unknownCount: 1
        }
    }
}
