import QtQuick
import Kestrova

// An 8 px bar with pill ends: the track fills the width and the fill covers
// `value` (clamped to 0..1) from the left. The fill is `color` when given,
// `primary` for the neutral tone, else the tone's foreground.
Item {
    id: root

    property real value: 0
    property string tone: "neutral"
    property var color: undefined
    property var trackColor: undefined

    readonly property real fraction: Math.max(0, Math.min(1, value))
    readonly property color fillColor: color !== undefined ? color
        : tone === "neutral" ? ThemeContext.colors.primary : ThemeContext.tones[tone].foreground

    implicitHeight: 8
    implicitWidth: 120

    Rectangle {
        objectName: "progress-track"
        anchors.fill: parent
        radius: height / 2
        color: root.trackColor !== undefined ? root.trackColor : ThemeContext.appColors.trackWell
    }
    // The fill is the bar's pill shape cut off at the fraction, as a clip would.
    Item {
        objectName: "progress-fill"
        width: root.width * root.fraction
        height: root.height
        clip: true

        Rectangle {
            width: root.width
            height: root.height
            radius: height / 2
            color: root.fillColor
        }
    }
}
