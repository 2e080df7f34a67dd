import QtQuick
import QtQuick.Layouts
import Kestrova

// A row of small statistics in one card, each item an equal share of the
// width, divided by 1 px lines. An item: { icon, label, value, tone
// ("primary", "secondary", "success", "warning"), iconColor?, progress? }.
// A value too wide for its cell shrinks to fit.
AppCard {
    id: root

    property var items: []

    leftPadding: 4
    rightPadding: 4
    topPadding: 16
    bottomPadding: 16
    implicitHeight: cells.implicitHeight + topPadding + bottomPadding

    function boxColor(tone) {
        switch (tone) {
        case "secondary": return ThemeContext.colors.secondaryContainer
        case "success": return ThemeContext.status.successContainer
        case "warning": return ThemeContext.status.warningContainer
        }
        return ThemeContext.colors.primaryContainer
    }
    function toneColor(tone) {
        switch (tone) {
        case "secondary": return ThemeContext.colors.secondary
        case "success": return ThemeContext.status.success
        case "warning": return ThemeContext.status.warning
        }
        return ThemeContext.colors.primary
    }

    RowLayout {
        id: cells
        width: root.availableWidth
        spacing: 0

        Repeater {
            model: root.items

            RowLayout {
                id: cell
                required property var modelData
                required property int index
                Layout.fillWidth: true
                Layout.fillHeight: true
                Layout.preferredWidth: 1
                spacing: 0

                Rectangle {
                    objectName: "stat-strip-divider"
                    visible: cell.index > 0
                    Layout.fillHeight: true
                    Layout.preferredWidth: 1
                    color: ThemeContext.colors.outlineVariant
                }
                ColumnLayout {
                    Layout.fillWidth: true
                    Layout.fillHeight: true
                    Layout.leftMargin: 4
                    Layout.rightMargin: 4
                    spacing: 0

                    Rectangle {
                        Layout.alignment: Qt.AlignHCenter
                        Layout.preferredWidth: 28
                        Layout.preferredHeight: 28
                        radius: ThemeContext.tokens.radiusSmall
                        color: root.boxColor(cell.modelData.tone)

                        AppIcon {
                            anchors.centerIn: parent
                            name: cell.modelData.icon
                            size: 16
                            color: cell.modelData.iconColor !== undefined ? cell.modelData.iconColor
                                                                          : root.toneColor(cell.modelData.tone)
                        }
                    }
                    VGap { size: 4 }
                    // Shrinks as a whole to fit the cell rather than cutting the value.
                    Item {
                        Layout.fillWidth: true
                        Layout.preferredHeight: value.implicitHeight

                        AppText {
                            id: value
                            objectName: "stat-strip-value"
                            anchors.centerIn: parent
                            role: "titleMedium"
                            tabular: true
                            text: cell.modelData.value
                            scale: implicitWidth > parent.width && implicitWidth > 0 ? parent.width / implicitWidth : 1
                        }
                    }
                    VGap { size: 4; visible: cell.modelData.progress !== undefined }
                    AppProgressBar {
                        objectName: "stat-strip-progress"
                        visible: cell.modelData.progress !== undefined
                        Layout.fillWidth: true
                        value: cell.modelData.progress !== undefined ? cell.modelData.progress : 0
                        tone: "info"
                    }
                    Item { Layout.fillHeight: true }
                    VGap { size: 2 }
                    AppText {
                        objectName: "stat-strip-label"
                        Layout.fillWidth: true
                        role: "labelSmall"
                        text: cell.modelData.label
                        color: ThemeContext.colors.onSurfaceVariant
                        horizontalAlignment: Text.AlignHCenter
                        elide: Text.ElideRight
                        maximumLineCount: 1
                    }
                }
            }
        }
    }
}
