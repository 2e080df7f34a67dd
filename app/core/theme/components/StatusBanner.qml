import QtQuick
import QtQuick.Layouts
import Kestrova

// A full-width notice in the colours of a tone: icon, message and an optional
// trailing control (usually an action button).
Rectangle {
    id: root

    property string icon
    property string message
    property string tone: "neutral"
    property string iconTone: ""
    property Component trailing: null
    readonly property var toneColors: ThemeContext.tones[tone]

    implicitWidth: row.implicitWidth + 32
    implicitHeight: row.implicitHeight + 32
    radius: ThemeContext.tokens.radiusSmall
    color: toneColors.background
    border.width: 1
    border.color: toneColors.border

    RowLayout {
        id: row
        anchors.fill: parent
        anchors.margins: 16
        spacing: 0

        AppIcon {
            objectName: "status-banner-icon"
            Layout.alignment: Qt.AlignVCenter
            name: root.icon
            size: 24
            color: ThemeContext.tones[root.iconTone !== "" ? root.iconTone : root.tone].foreground
        }
        Item { implicitWidth: 16 }
        AppText {
            Layout.fillWidth: true
            role: "bodyMedium"
            text: root.message
            wrapMode: Text.Wrap
            color: ThemeContext.colors.onSurfaceVariant
        }
        Loader {
            active: root.trailing !== null
            visible: active
            sourceComponent: root.trailing
        }
    }
}
