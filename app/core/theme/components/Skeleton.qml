import QtQuick
import QtQuick.Layouts
import Kestrova

// Shimmering placeholders while content loads: a `line` (16 high, `lineWidth`
// wide or as wide as it is given), a `tile` (80 high unless given another
// height), a `grid` of `count` squares in two columns, or a `row` of `count`
// 120 x 120 squares. The highlight sweeps across every bar once per 960 ms.
Item {
    id: root

    property string shape: "line"
    property real lineWidth: -1
    property int count: 1

    readonly property real cell: Math.max(0, (width - 8) / 2)
    readonly property int gridRows: Math.ceil(Math.max(0, count) / 2)

    implicitWidth: shape === "line" && lineWidth > 0 ? lineWidth
                 : shape === "row" ? Math.max(0, count * 128 - 8) : 0
    implicitHeight: shape === "line" ? 16
                  : shape === "tile" ? 80
                  : shape === "row" ? 120
                  : gridRows > 0 ? gridRows * cell + (gridRows - 1) * 8 : 0
    Layout.fillWidth: shape === "tile" || shape === "grid"
    clip: shape === "row"

    RepeatingProgress {
        id: sweep
        duration: ThemeContext.tokens.skeletonPeriod
    }

    Repeater {
        model: root.shape === "line" || root.shape === "tile" ? 1 : 0
        SkeletonBar {
            objectName: "skeleton-bar"
            progress: sweep.value
            trackColor: ThemeContext.appColors.trackWell
            highlightColor: ThemeContext.appColors.skeletonHighlight
            width: root.width
            height: root.shape === "line" ? 16 : root.height
            radius: root.shape === "line" ? 6 : 12
        }
    }

    Grid {
        visible: root.shape === "grid"
        columns: 2
        spacing: 8
        Repeater {
            model: root.shape === "grid" ? root.count : 0
            SkeletonBar {
                objectName: "skeleton-bar"
                progress: sweep.value
                trackColor: ThemeContext.appColors.trackWell
                highlightColor: ThemeContext.appColors.skeletonHighlight
                width: root.cell
                height: root.cell
                radius: 12
            }
        }
    }

    Row {
        visible: root.shape === "row"
        spacing: 8
        Repeater {
            model: root.shape === "row" ? root.count : 0
            SkeletonBar {
                objectName: "skeleton-bar"
                progress: sweep.value
                trackColor: ThemeContext.appColors.trackWell
                highlightColor: ThemeContext.appColors.skeletonHighlight
                width: 120
                height: 120
                radius: 10
            }
        }
    }
}
