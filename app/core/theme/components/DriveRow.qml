import QtQuick
import Kestrova

// One drive in a storage summary, 4 px below what stands above it: its name
// and usage bar (2 : 3 of the room left), then the optional `detail` and
// temperature, coloured pale green up to 40 °C, amber up to 55 °C, else red.
Item {
    id: root

    property string name
    property real usage: 0
    property color color: ThemeContext.colors.onSurface
    property color detailColor: ThemeContext.colors.onSurfaceVariant
    property color trackColor: ThemeContext.appColors.trackWell
    property var temperature: undefined
    property string detail

    readonly property bool hasTemperature: temperature !== undefined && temperature !== null
    // Rounded to the nearest degree, halves away from zero.
    readonly property string temperatureText: hasTemperature
        ? (Math.sign(temperature) * Math.round(Math.abs(temperature))) + "°C" : ""
    readonly property color temperatureColor: !hasTemperature ? "transparent"
        : temperature <= 40 ? "#BBF7D0" : temperature <= 55 ? "#FDE68A" : "#FCA5A5"

    implicitWidth: 240
    implicitHeight: row.implicitHeight + 4

    Row {
        id: row
        y: 4
        width: root.width
        spacing: 8

        // The room left beside the detail and the temperature, split 2 : 3
        // between the name and the bar, 8 px apart.
        readonly property real shared: width - (detailLabel.visible ? detailLabel.width + spacing : 0)
                                             - (temperatureLabel.visible ? temperatureLabel.width + spacing : 0) - spacing

        AppText {
            objectName: "drive-row-name"
            anchors.verticalCenter: parent.verticalCenter
            width: Math.max(0, row.shared * 2 / 5)
            role: "labelSmall"
            text: root.name
            color: root.color
            elide: Text.ElideRight
            maximumLineCount: 1
        }
        AppProgressBar {
            anchors.verticalCenter: parent.verticalCenter
            width: Math.max(0, row.shared * 3 / 5)
            value: root.usage
            color: root.color
            trackColor: root.trackColor
        }
        AppText {
            id: detailLabel
            objectName: "drive-row-detail"
            anchors.verticalCenter: parent.verticalCenter
            visible: root.detail !== ""
            role: "labelSmall"
            text: root.detail
            color: root.detailColor
            horizontalAlignment: Text.AlignRight
        }
        AppText {
            id: temperatureLabel
            objectName: "drive-row-temperature"
            anchors.verticalCenter: parent.verticalCenter
            visible: root.hasTemperature
            role: "labelSmall"
            text: root.temperatureText
            color: root.temperatureColor
        }
    }
}
