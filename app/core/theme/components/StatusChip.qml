import QtQuick
import Kestrova

// A pill label in the colours of a tone.
Rectangle {
    id: root

    property string label
    property string tone: "neutral"
    readonly property var toneColors: ThemeContext.tones[tone]

    implicitWidth: text.implicitWidth + 16
    implicitHeight: text.implicitHeight + 8
    radius: ThemeContext.tokens.radiusPill
    color: toneColors.background
    border.width: 1
    border.color: toneColors.border

    AppText {
        id: text
        anchors.centerIn: parent
        role: "labelSmall"
        text: root.label
        color: root.toneColors.foreground
    }
}
