import QtQuick
import QtQuick.Layouts
import Kestrova

// One drive of a storage summary, 4 px below what stands above it: the name
// and a usage bar sharing the width 2 : 3, then `detail` (such as used and
// total size) and the temperature when given, coloured pale green up to
// 40 °C, pale amber up to 55 °C and pale red above.
Item {
    id: root

    property string name
    property real usage: 0
    property color color
    property color detailColor
    property color trackColor
    // NaN: none.
    property real temperature: NaN
    property string detail

    readonly property bool hasTemperature: !isNaN(temperature)

    implicitWidth: 240
    implicitHeight: row.implicitHeight + 4

    RowLayout {
        id: row
        y: 4
        width: parent.width
        spacing: 0

        Item {
            id: share
            Layout.fillWidth: true
            implicitHeight: label.implicitHeight

            readonly property real part: Math.max(0, width - 8) / 5

            AppText {
                id: label
                objectName: "drive-row-name"
                width: share.part * 2
                anchors.verticalCenter: parent.verticalCenter
                role: "labelSmall"
                color: root.color
                text: root.name
                elide: Text.ElideRight
                maximumLineCount: 1
            }
            AppProgressBar {
                objectName: "drive-row-bar"
                x: share.part * 2 + 8
                width: share.part * 3
                anchors.verticalCenter: parent.verticalCenter
                value: root.usage
                tone: "neutral"
                color: root.color
                trackColor: root.trackColor
            }
        }
        HGap { size: 8; visible: root.detail !== "" }
        AppText {
            objectName: "drive-row-detail"
            visible: root.detail !== ""
            role: "labelSmall"
            color: root.detailColor
            text: root.detail
            horizontalAlignment: Text.AlignRight
            maximumLineCount: 1
        }
        HGap { size: 8; visible: root.hasTemperature }
        AppText {
            objectName: "drive-row-temperature"
            visible: root.hasTemperature
            role: "labelSmall"
            color: root.hasTemperature ? FileControls.temperatureColor(root.temperature) : "transparent"
            text: root.hasTemperature ? FileControls.temperatureText(root.temperature) : ""
        }
    }
}
