import QtQuick
import QtQuick.Layouts
import Kestrova

// One statistic in a card: the icon and label line (with `trend` at its end),
// the value in `valueRole` with tabular figures at the foot, then the optional
// caption, a thin progress bar, and a status line (shown only when both
// `status` and `statusColor` are given).
AppCard {
    id: root

    property string iconName
    property string label
    property string value
    property string valueRole: "headlineMedium"
    property string trend
    property string status
    property var statusColor: undefined
    property var progress: undefined
    property string caption

    padding: 16
    implicitWidth: 200
    implicitHeight: column.implicitHeight + topPadding + bottomPadding

    ColumnLayout {
        id: column
        width: root.availableWidth
        height: root.availableHeight
        spacing: 0

        RowLayout {
            Layout.fillWidth: true
            spacing: 4

            AppIcon {
                name: root.iconName
                size: 16
                color: ThemeContext.colors.onSurfaceVariant
            }
            AppText {
                objectName: "stat-tile-label"
                Layout.fillWidth: true
                role: "labelMedium"
                text: root.label
                color: ThemeContext.colors.onSurfaceVariant
                elide: Text.ElideRight
                maximumLineCount: 1
            }
            AppText {
                objectName: "stat-tile-trend"
                visible: root.trend !== ""
                role: "labelSmall"
                text: root.trend
                color: ThemeContext.colors.onSurfaceVariant
            }
        }
        // The value sits at the foot of a tile taller than its content.
        Item { Layout.fillHeight: true }
        AppText {
            objectName: "stat-tile-value"
            Layout.fillWidth: true
            role: root.valueRole
            tabular: true
            text: root.value
            elide: Text.ElideRight
            maximumLineCount: 1
        }
        VGap { size: 4; visible: root.caption !== "" }
        AppText {
            objectName: "stat-tile-caption"
            visible: root.caption !== ""
            Layout.fillWidth: true
            role: "bodySmall"
            text: root.caption
            color: ThemeContext.colors.onSurfaceVariant
            wrapMode: Text.Wrap
        }
        VGap { size: 8; visible: root.progress !== undefined }
        AppProgressBar {
            objectName: "stat-tile-progress"
            visible: root.progress !== undefined
            Layout.fillWidth: true
            Layout.preferredHeight: 4
            value: root.progress !== undefined ? root.progress : 0
        }
        VGap { size: 8; visible: statusLine.visible }
        RowLayout {
            id: statusLine
            objectName: "stat-tile-status"
            visible: root.status !== "" && root.statusColor !== undefined
            spacing: 4

            AppIcon {
                name: "check_circle"
                size: 14
                color: statusLine.visible ? root.statusColor : "transparent"
            }
            AppText {
                role: "labelSmall"
                text: root.status
                color: statusLine.visible ? root.statusColor : "transparent"
            }
        }
    }
}
